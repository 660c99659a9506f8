#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "common/system_text.h"

namespace lumaret {

std::string SystemTextToWindows1250(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  iconv_t converter = ::iconv_open("WINDOWS-1250//TRANSLIT", ::nl_langinfo(CODESET));
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return std::string(text);
  }
  char* in = const_cast<char*>(text.data());  // iconv's interface; it does not write there
  std::size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = ::iconv(converter, &in, &inLeft, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // An invalid or cut-off sequence: its first byte as it is, then on.
    out += *in;
    ++in;
    --inLeft;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  char* next = buffer;
  std::size_t room = sizeof buffer;
  ::iconv(converter, nullptr, nullptr, &next, &room);
  out.append(buffer, static_cast<std::size_t>(next - buffer));
  ::iconv_close(converter);
  return out;
}

}  // namespace lumaret
