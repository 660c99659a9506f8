#include "app/text_entry.h"

#include <QList>

#include <array>
#include <map>

#include "common/text8.h"

namespace lumaret {
namespace {

// The inverse of the decoding the operator sees, built from it so the two cannot disagree.
const std::map<char32_t, char>& EncodeTable() {
  static const std::map<char32_t, char> table = [] {
    std::map<char32_t, char> map;
    for (int byte = 1; byte < 256; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      const QString decoded = QString::fromStdString(Windows1250ToUtf8(one));
      const auto codes = decoded.toUcs4();
      if (codes.size() == 1 && codes[0] != 0xFFFD) map.emplace(codes[0], static_cast<char>(byte));
    }
    // Typed text holds real control characters, not their pictures.
    map[U'\t'] = '\t';
    return map;
  }();
  return table;
}

}  // namespace

std::string Windows1250FromUnicode(const QString& text) {
  const auto& table = EncodeTable();
  std::string bytes;
  for (const char32_t code : text.toUcs4()) {
    if (code < 0x80) {
      bytes += static_cast<char>(code);
      continue;
    }
    const auto found = table.find(code);
    bytes += found == table.end() ? '?' : found->second;
  }
  return bytes;
}

}  // namespace lumaret
