// Helpers for 8-bit text. What the handheld gets, what the HTML rules and the page markup work
// on, files and settings are runs of bytes read as Windows-1250: one character is one byte on
// the wire, in files and in lengths. Only inside the opt-in reading, lean and article modes is
// a page UTF-8 (decoded, parsed, written lean), until the handheld writer spells it in bytes.
// These are the few operations every subsystem shares: the case folding used by all text
// searches, the lenient number reading of the configuration, page markup and picture sizes, and
// decoding for showing text to the operator.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

// Maps every byte to its lower-case partner, or to itself when it has none. The pairs are the
// ASCII letters, 8A/9A 8C/9C 8D/9D 8E/9E 8F/9F, A3/B3 A5/B9 AA/BA AF/BF BC/BE and C0-DE with
// E0-FE except D7/F7; nothing else folds.
extern const std::array<std::uint8_t, 256> kFoldCase;

inline std::uint8_t FoldCase(unsigned char c) { return kFoldCase[c]; }

// The other member of c's case pair, or c itself.
std::uint8_t CasePartner(unsigned char c);

// True when a and b have the same length and match byte by byte under FoldCase.
bool EqualsFolded(std::string_view a, std::string_view b);

// Where needle first occurs in haystack under FoldCase, from position from (0-based); npos when
// it does not. An empty needle is found at from.
std::size_t FindFolded(std::string_view haystack, std::string_view needle, std::size_t from = 0);

// Lenient number reading: spaces, tabs and line feeds anywhere are skipped; then an optional
// sign, digits, an optional decimal point with digits and an optional exponent (E or D in
// either case, optional sign, digits). Reading stops at the first character that cannot continue
// the number; a text with no number reads as 0. Never fails.
double ReadLenientNumber(std::string_view text);

// Rounds to the nearest integer, a half to the even neighbour, in the width of Int. Empty when
// the value (or a NaN/infinity) does not fit that width.
template <class Int>
std::optional<Int> RoundHalfEven(double value);

// Decodes Windows-1250 bytes for the operator's eyes. Control characters (below 0x20 except tab,
// and 0x7F) become the Unicode control pictures (EOT shows as U+2404), and the bytes that
// Windows-1250 leaves undefined show as U+FFFD, so that no byte can drive a terminal.
std::string Windows1250ToUtf8(std::string_view bytes);

extern template std::optional<std::int16_t> RoundHalfEven<std::int16_t>(double);
extern template std::optional<std::int32_t> RoundHalfEven<std::int32_t>(double);

}  // namespace lumaret
