#include "convert/text/link_encoding.h"

#include "common/ascii.h"
#include "convert/text/icu_support.h"

namespace lumaret {

void AppendPercentEncoded(char32_t c, std::string& out) {
  std::string bytes;
  AppendUtf8(c, bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    out += '%';
    out += kHex[Code(byte) >> 4];
    out += kHex[Code(byte) & 0xF];
  }
}

}  // namespace lumaret
