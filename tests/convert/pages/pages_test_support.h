// Helpers of the page markup, text page and picture tests: a work folder, an announcer that
// records what the handheld would be told, and a converter that runs no program.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/rules/document.h"
#include "process/process_runner.h"
#include "support/fake_runner.h"
#include "support/files.h"

namespace lumaret::pages_test {

// The work folder of these tests: its name holds a blank, so every path built on it must reach a
// program as one argument.
class ScopedWorkFolder : public support::TempFolder {
 public:
  ScopedWorkFolder() : TempFolder("lumaret pages") {}
};

// Records every announcement, in order, as "converting" or "content 16 16 image/gif".
class RecordingAnnouncer : public ContentAnnouncer {
 public:
  void SendConverting() override { events.push_back("converting"); }
  void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) override {
    events.push_back("content " + std::to_string(width) + " " + std::to_string(height) + " " +
                     std::string(Type));
  }
  std::vector<std::string> events;
};

// A picture that could not be converted: the reason is given, the body stays in Doc and the
// handheld has been told nothing.
inline void ExpectPictureFailure(const Status& status, std::string_view reason,
                                 const Document& doc, std::string_view body,
                                 const RecordingAnnouncer& announcer) {
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), ::testing::HasSubstr(std::string(reason)));
  EXPECT_EQ(doc.Doc(), body);
  EXPECT_THAT(announcer.events, ::testing::IsEmpty());
}

using FakeConverter = support::FakeRunner;

}  // namespace lumaret::pages_test
