#include "convert/text/icu_support.h"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace lumaret {

Converter OpenConverter(const char* name, UErrorCode& error) {
  Converter converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) converter.reset();
  return converter;
}

void AppendUtf8(char32_t c, std::string& out) {
  std::array<std::uint8_t, U8_MAX_LENGTH> bytes{};
  std::int32_t length = 0;
  std::uint8_t* const at = bytes.data();
  U8_APPEND_UNSAFE(at, length, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

}  // namespace lumaret
