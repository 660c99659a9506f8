// ICU converts into a small UTF-16 buffer, which is turned into UTF-8 and emptied again; a lead
// surrogate at the buffer's end waits for its trail in the next round.
#include "convert/text/page_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "convert/text/icu_support.h"

namespace lumaret {
namespace {

constexpr std::size_t kPieceUnits = std::size_t{16} * 1024;

// The substitute callback that also notes that it was called for a real fault.
void NotingSubstitute(const void* context, UConverterToUnicodeArgs* args, const char* units,
                      std::int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
    *static_cast<bool*>(const_cast<void*>(context)) = true;
  UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, reason, error);
}

// Runs the converter over bytes, handing each piece of UTF-16 to take, which returns false to
// stop. ICU's error when it failed; U_ZERO_ERROR when it ran to the end or take stopped it.
template <class Take>
UErrorCode Convert(UConverter* converter, std::string_view bytes, Take take) {
  std::array<UChar, kPieceUnits + 1> buffer;
  const char* source = bytes.data();
  const char* const sourceEnd = bytes.data() + bytes.size();
  std::size_t held = 0;  // a lead surrogate kept from the last piece
  for (;;) {
    UChar* target = buffer.data() + held;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, buffer.data() + kPieceUnits, &source, sourceEnd, nullptr,
                   true, &error);
    if (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR) return error;
    auto units = static_cast<std::size_t>(target - buffer.data());
    held = 0;
    if (error == U_BUFFER_OVERFLOW_ERROR && units > 0 && U16_IS_LEAD(buffer[units - 1])) {
      held = 1;
      --units;
    }
    if (!take(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), units)))
      return U_ZERO_ERROR;
    if (held != 0) buffer[0] = buffer[units];
    if (error != U_BUFFER_OVERFLOW_ERROR) return U_ZERO_ERROR;
  }
}

std::string Failure(const std::string& encoding, UErrorCode error) {
  return "cannot decode the page from " + encoding + ": " + u_errorName(error);
}

}  // namespace

DecodedText DecodeToUtf8(std::string_view bytes, const std::string& encoding, std::size_t limit) {
  DecodedText decoded;
  UErrorCode error = U_ZERO_ERROR;
  const Converter converter = OpenConverter(encoding.c_str(), error);
  if (converter) {
    ucnv_setToUCallBack(converter.get(), NotingSubstitute, &decoded.invalid, nullptr, nullptr,
                        &error);
  }
  if (U_FAILURE(error)) {
    decoded.failure = Failure(encoding, error);
    return decoded;
  }
  decoded.text.reserve(std::min(limit, bytes.size() + bytes.size() / 2));
  std::array<char, kPieceUnits * 3> utf8;
  UErrorCode toUtf8 = U_ZERO_ERROR;
  error = Convert(converter.get(), bytes, [&](std::u16string_view piece) {
    std::int32_t written = 0;
    UErrorCode one = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &written,
                       reinterpret_cast<const UChar*>(piece.data()),
                       static_cast<std::int32_t>(piece.size()), 0xFFFD, nullptr, &one);
    if (U_FAILURE(one)) {
      toUtf8 = one;
      return false;
    }
    std::string_view text(utf8.data(), static_cast<std::size_t>(written));
    if (decoded.text.size() + text.size() > limit) {
      // Back to the start of a character that still fits.
      std::size_t keep = limit - decoded.text.size();
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      decoded.text.append(text.substr(0, keep));
      decoded.cut = true;
      return false;
    }
    decoded.text.append(text);
    return true;
  });
  if (U_FAILURE(error) || U_FAILURE(toUtf8)) {
    decoded.failure = Failure(encoding, U_FAILURE(error) ? error : toUtf8);
  }
  return decoded;
}

bool MeetsInvalidSequences(std::string_view bytes, const std::string& encoding) {
  UErrorCode error = U_ZERO_ERROR;
  const Converter converter = OpenConverter(encoding.c_str(), error);
  if (!converter) return true;
  bool invalid = false;
  ucnv_setToUCallBack(converter.get(), NotingSubstitute, &invalid, nullptr, nullptr, &error);
  // A single-byte code page maps its undefined bytes to C1 controls, which no text holds.
  error = Convert(converter.get(), bytes, [&invalid](std::u16string_view piece) {
    invalid = invalid || std::any_of(piece.begin(), piece.end(),
                                     [](char16_t unit) { return unit >= 0x80 && unit <= 0x9F; });
    return !invalid;
  });
  return invalid || U_FAILURE(error);
}

}  // namespace lumaret
