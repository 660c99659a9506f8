// The named references are generated at build time (make_char_refs.py) into rows sorted by name,
// searched by halving.
#include "convert/text/char_refs.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "common/ascii.h"
#include "convert/text/icu_support.h"

namespace lumaret {
namespace {

struct NamedReference {
  std::string_view name;  // with its ";" when the list has it so
  char32_t first;
  char32_t second;
};

constexpr NamedReference kNamedReferences[] = {
#include "convert/char_refs_table.inc"
};

// The longest name of the list, "CounterClockwiseContourIntegral;", has 32 characters.
constexpr std::size_t kLongestName = 32;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

const NamedReference* FindName(std::string_view name) {
  const auto* const found = std::lower_bound(
      std::begin(kNamedReferences), std::end(kNamedReferences), name,
      [](const NamedReference& row, std::string_view key) { return row.name < key; });
  if (found == std::end(kNamedReferences) || found->name != name) return nullptr;
  return found;
}

// What a numeric reference to 80-9F means: the Windows-1252 character of that byte, taken from
// the converter (bytes it leaves undefined keep their own code).
char32_t C1Meaning(char32_t value) {
  static const std::array<char32_t, 32> kMeanings = [] {
    std::array<char32_t, 32> meanings{};
    UErrorCode error = U_ZERO_ERROR;
    const Converter converter = OpenConverter("windows-1252", error);
    for (std::size_t i = 0; i < meanings.size(); ++i) {
      meanings[i] = static_cast<char32_t>(0x80 + i);
      if (U_FAILURE(error)) continue;
      const char byte = static_cast<char>(0x80 + i);
      UChar unit[2];
      UErrorCode one = U_ZERO_ERROR;
      if (ucnv_toUChars(converter.get(), unit, 2, &byte, 1, &one) == 1 && U_SUCCESS(one) &&
          unit[0] != kReplacement && unit[0] != 0x1A)
        meanings[i] = unit[0];
    }
    return meanings;
  }();
  return kMeanings[value - 0x80];
}

int HexValue(char32_t c) {
  if (IsDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The longest of the old names without ";" is six letters ("frac34", "middot").
constexpr std::size_t kLongestOldName = 6;

char32_t At(std::string_view text, std::size_t i) { return i < text.size() ? Code(text[i]) : 0; }

CharReference Numeric(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  const bool hex = At(text, i) == 'x' || At(text, i) == 'X';
  if (hex) ++i;
  const std::size_t digits = i;
  // Past the last code point the value stays there, however many digits follow.
  char32_t value = 0;
  for (;; ++i) {
    const char32_t c = At(text, i);
    const int digit = hex ? HexValue(c) : (IsDigit(c) ? static_cast<int>(c - '0') : -1);
    if (digit < 0) break;
    value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit),
                               kLastCodePoint + 1);
  }
  if (i == digits) return {};
  if (At(text, i) == ';') ++i;
  if (value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF)) {
    value = kReplacement;
  } else if (value >= 0x80 && value <= 0x9F) {
    value = C1Meaning(value);
  }
  if (IsDroppedControl(value)) value = 0;
  return {i - at, value, 0};
}

}  // namespace

CharReference ReferenceAt(std::string_view text, std::size_t at, ReferencePlace place) {
  if (At(text, at) != '&') return {};
  if (At(text, at + 1) == '#') return Numeric(text, at);
  std::array<char, kLongestName> name;
  std::size_t length = 0;
  for (std::size_t i = at + 1; IsAsciiAlnum(At(text, i)) && length < kLongestName - 1; ++i)
    name[length++] = static_cast<char>(At(text, i));
  if (length == 0) return {};
  if (At(text, at + 1 + length) == ';') {
    name[length] = ';';
    if (const NamedReference* row = FindName(std::string_view(name.data(), length + 1)))
      return {length + 2, row->first, row->second};
  }
  // An old name without ";", the longest prefix of the letters that is one.
  for (std::size_t prefix = std::min(length, kLongestOldName); prefix > 0; --prefix) {
    const NamedReference* row = FindName(std::string_view(name.data(), prefix));
    if (row == nullptr) continue;
    const char32_t next = At(text, at + 1 + prefix);
    if (place == ReferencePlace::kAttribute && (IsAsciiAlnum(next) || next == '=')) return {};
    return {prefix + 1, row->first, row->second};
  }
  return {};
}

bool AppendDecoded(std::string_view text, ReferencePlace place, std::string& out) {
  bool whole = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(text.substr(at));
      return whole;
    }
    out.append(text.substr(at, amp - at));
    const CharReference reference = ReferenceAt(text, amp, place);
    if (reference.length == 0) {
      out += '&';
      at = amp + 1;
      continue;
    }
    if (reference.first == 0) whole = false;
    if (reference.first != 0) AppendUtf8(reference.first, out);
    if (reference.second != 0) AppendUtf8(reference.second, out);
    at = amp + reference.length;
  }
  return whole;
}

}  // namespace lumaret
