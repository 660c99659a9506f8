#include "convert/text/windows1250_bytes.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <vector>

#include "convert/text/icu_support.h"

namespace lumaret {
namespace {

// The Windows-1250 byte of each character that code page has, taken from ICU's converter, the
// C1 controls left out.
class Windows1250Bytes {
 public:
  Windows1250Bytes() {
    UErrorCode error = U_ZERO_ERROR;
    const Converter converter = OpenConverter("windows-1250", error);
    if (!converter) return;
    for (int byte = 0x80; byte <= 0xFF; ++byte) Add(converter.get(), byte);
  }

  // The byte, or 0 when the code page lacks c.
  std::uint8_t Of(char32_t c) const { return c < m_bytes.size() ? m_bytes[c] : 0; }

 private:
  void Add(UConverter* converter, int byte) {
    const char in = static_cast<char>(byte);
    UChar unit[2];
    UErrorCode error = U_ZERO_ERROR;
    if (ucnv_toUChars(converter, unit, 2, &in, 1, &error) != 1 || U_FAILURE(error)) return;
    const char32_t c = unit[0];
    if (c < 0xA0 || c == 0xFFFD || U16_IS_SURROGATE(c)) return;
    if (c >= m_bytes.size()) m_bytes.resize(c + 1, 0);
    m_bytes[c] = static_cast<std::uint8_t>(byte);
  }

  std::vector<std::uint8_t> m_bytes;
};

}  // namespace

std::uint8_t Windows1250Byte(char32_t c) {
  static const Windows1250Bytes bytes;
  return bytes.Of(c);
}

}  // namespace lumaret
