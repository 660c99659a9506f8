#include "common/text8.h"

#include <charconv>
#include <cmath>

#include "common/ascii.h"

namespace lumaret {
namespace {

constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  for (int c = 0x41; c <= 0x5A; ++c) table[c] = static_cast<std::uint8_t>(c + 0x20);
  constexpr std::uint8_t kPairs[][2] = {
      {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
      {0xA3, 0xB3}, {0xA5, 0xB9}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xBC, 0xBE},
  };
  for (const auto& pair : kPairs) table[pair[0]] = pair[1];
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) table[c] = static_cast<std::uint8_t>(c + 0x20);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> MakePartnerTable() {
  std::array<std::uint8_t, 256> partner{};
  const auto fold = MakeFoldTable();
  for (int i = 0; i < 256; ++i) partner[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 256; ++i) {
    if (fold[i] != i) {
      partner[i] = fold[i];
      partner[fold[i]] = static_cast<std::uint8_t>(i);
    }
  }
  return partner;
}

constexpr auto kPartner = MakePartnerTable();

// Code points of Windows-1250 bytes 0x80-0xFF; 0 marks the five undefined bytes.
constexpr char16_t kHighHalf[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

const std::array<std::uint8_t, 256> kFoldCase = MakeFoldTable();

std::uint8_t CasePartner(unsigned char c) { return kPartner[c]; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::size_t FindFolded(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (haystack.size() < needle.size()) return std::string_view::npos;
  const std::uint8_t first = FoldCase(static_cast<unsigned char>(needle[0]));
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(haystack[i])) == first &&
        EqualsFolded(haystack.substr(i, needle.size()), needle)) {
      return i;
    }
  }
  return std::string_view::npos;
}

double ReadLenientNumber(std::string_view text) {
  // Collect the characters of the number with the blanks dropped, then let from_chars read them
  // (independent of the process locale); the grammar here is a subset of its own, D read as E.
  std::string number;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  };
  auto take_digits = [&] {
    bool any = false;
    for (skip_blanks(); i < text.size() && IsDigit(text[i]); skip_blanks()) {
      number += text[i++];
      any = true;
    }
    return any;
  };
  skip_blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool mantissa = take_digits();
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    mantissa = take_digits() || mantissa;
  }
  if (!mantissa) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::string exponent = "e";
    std::size_t mark = i++;
    skip_blanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
    std::string saved = number;
    number.clear();
    if (take_digits()) {
      exponent += number;
      number = saved + exponent;
    } else {
      number = saved;
      i = mark;
    }
  }
  if (number[0] == '+') number.erase(0, 1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    return number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

template <class Int>
std::optional<Int> RoundHalfEven(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

template std::optional<std::int16_t> RoundHalfEven<std::int16_t>(double);
template std::optional<std::int32_t> RoundHalfEven<std::int32_t>(double);

std::string Windows1250ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c == '\t') {
      out += '\t';
    } else if (c < 0x20) {
      AppendUtf8(out, 0x2400 + c);
    } else if (c == 0x7F) {
      AppendUtf8(out, 0x2421);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      const char16_t cp = kHighHalf[c - 0x80];
      AppendUtf8(out, cp == 0 ? 0xFFFD : cp);
    }
  }
  return out;
}

}  // namespace lumaret
