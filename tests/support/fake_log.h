// An operator log that records: the lines since the last Clear, and a transcript of everything
// with each Clear shown as the line "<clear>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/operator_log.h"

namespace lumaret::support {

class FakeLog : public OperatorLog {
 public:
  void AppendToLog(std::string_view What) override {
    lines.emplace_back(What);
    transcript.emplace_back(What);
  }
  void Clear() override {
    lines.clear();
    transcript.emplace_back(kClearMark);
    ++clears;
  }
  // A line since the last Clear begins with start.
  bool Has(std::string_view start) const {
    for (const std::string& line : lines)
      if (line.starts_with(start)) return true;
    return false;
  }

  static constexpr const char* kClearMark = "<clear>";
  std::vector<std::string> lines;
  std::vector<std::string> transcript;
  int clears = 0;
};

}  // namespace lumaret::support
