// The two pieces of ICU every unit of the page's text shares: a converter that closes itself,
// and the one way a character is appended as UTF-8.
#pragma once

#include <unicode/ucnv.h>

#include <memory>
#include <string>

namespace lumaret {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's converter of the encoding it knows as name; none, with error set, when it has none.
Converter OpenConverter(const char* name, UErrorCode& error);

// Appends c, a code point, as UTF-8.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace lumaret
