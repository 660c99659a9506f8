// The labels are the Encoding Standard's table, one row per encoding, beside the ICU converter
// that reads it; the meta declarations are read from the tags of the one HTML lexer, as the
// standard's prescan and its later change of encoding read them. Nothing is copied from the page
// but the label found.
#include "convert/encoding_detection.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/html_lexer.h"
#include "convert/page_decoding.h"

namespace lumaret {
namespace {

struct EncodingLabels {
  std::string_view converter;  // the ICU converter that reads it; empty when none may
  std::string_view labels;     // the standard's labels, blank-separated, in lower case
};

// clang-format off
constexpr EncodingLabels kEncodings[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8", "csiso88598i iso-8859-8-i logical"},  // the standard's ISO-8859-8-I
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"windows-949", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"windows-1252", "x-user-defined"},  // read by the meta rule as windows-1252
};
// clang-format on

constexpr std::string_view kUtf8 = "UTF-8";

bool ListHas(std::string_view labels, std::string_view label) {
  for (std::size_t at = 0; at <= labels.size();) {
    std::size_t end = labels.find(' ', at);
    if (end == std::string_view::npos) end = labels.size();
    if (EqualsFolded(labels.substr(at, end - at), label)) return true;
    at = end + 1;
  }
  return false;
}

std::string_view TrimmedSpace(std::string_view text) {
  while (!text.empty() && IsSpace(Code(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsSpace(Code(text.back()))) text.remove_suffix(1);
  return text;
}

PageEncoding ByteOrderMark(std::string_view page) {
  if (page.starts_with("\xEF\xBB\xBF")) return {std::string(kUtf8), 3, {}};
  if (page.starts_with("\xFE\xFF")) return {"UTF-16BE", 2, {}};
  if (page.starts_with("\xFF\xFE")) return {"UTF-16LE", 2, {}};
  return {};
}

bool IsUtf16(std::string_view name) { return name.starts_with("UTF-16"); }

// The standard's "extracting a character encoding from a meta element": after "charset", blanks,
// "=", blanks, a value in matching quotes or up to a blank or ";". Empty when there is none.
std::string_view ContentCharset(std::string_view content) {
  for (std::size_t i = 0; i + 7 <= content.size(); ++i) {
    if (!EqualsFolded(content.substr(i, 7), "charset")) continue;
    std::size_t at = i + 7;
    while (at < content.size() && IsSpace(Code(content[at]))) ++at;
    if (at == content.size() || content[at] != '=') {
      i = at - 1;
      continue;
    }
    ++at;
    while (at < content.size() && IsSpace(Code(content[at]))) ++at;
    if (at == content.size()) return {};
    if (content[at] == '"' || content[at] == '\'') {
      const std::size_t close = content.find(content[at], at + 1);
      if (close == std::string_view::npos) return {};
      return content.substr(at + 1, close - at - 1);
    }
    std::size_t end = at;
    while (end < content.size() && content[end] != ';' && !IsSpace(Code(content[end]))) ++end;
    return content.substr(at, end - at);
  }
  return {};
}

// The label a meta start tag declares, the standard's way: a charset attribute, else a content
// with a charset when http-equiv is content-type; only the first attribute of a name counts.
std::string_view DeclaredLabel(const HtmlToken& meta) {
  if (const HtmlAttribute* charset = meta.Attribute("charset")) return charset->value;
  const HtmlAttribute* httpEquiv = meta.Attribute("http-equiv");
  const HtmlAttribute* content = meta.Attribute("content");
  if (httpEquiv == nullptr || content == nullptr ||
      !EqualsFolded(TrimmedSpace(httpEquiv->value), "content-type"))
    return {};
  return ContentCharset(content->value);
}

bool IsValidUtf8WithSequences(std::string_view page) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  const auto length = static_cast<std::int64_t>(page.size());
  bool sequences = false;
  for (std::int64_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    sequences = true;
  }
  return sequences;
}

bool IsValidUtf8(std::string_view page) {
  for (const char c : page) {
    if (static_cast<unsigned char>(c) >= 0x80) return IsValidUtf8WithSequences(page);
  }
  return true;
}

}  // namespace

std::string UsableEncoding(std::string_view label) {
  label = TrimmedSpace(label);
  if (label.empty() || label.find(' ') != std::string_view::npos) return {};
  for (const EncodingLabels& row : kEncodings) {
    if (ListHas(row.labels, label)) return std::string(row.converter);
  }
  return {};
}

std::string MetaEncodingLabel(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.closed || !token.IsTag("meta")) continue;
    const std::string_view label = DeclaredLabel(token);
    if (!UsableEncoding(label).empty()) return std::string(label);
  }
  return {};
}

PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset) {
  const PageEncoding mark = ByteOrderMark(page);
  PageEncoding found;
  std::string_view header = TrimmedSpace(headerCharset);
  if (header.size() >= 2 && (header.front() == '"' || header.front() == '\'') &&
      header.back() == header.front())
    header = header.substr(1, header.size() - 2);
  std::string label(header);
  found.name = UsableEncoding(label);
  if (found.name.empty()) {
    if (!mark.name.empty()) return mark;
    label = MetaEncodingLabel(page);
    found.name = UsableEncoding(label);
    // A declaration read as ASCII cannot be true of a UTF-16 page; browsers read it as UTF-8.
    if (IsUtf16(found.name)) found.name = kUtf8;
  } else if (IsUtf16(found.name) && IsUtf16(mark.name)) {
    return mark;  // "UTF-16" learns its order from the mark
  } else if (mark.name == found.name) {
    // A mark of the header's own encoding is skipped.
    found.markLength = mark.markLength;
  }
  if (found.name.empty()) {
    found.name = IsValidUtf8(page) ? std::string(kUtf8) : UsableEncoding("windows-1252");
    return found;
  }
  if (found.name != kUtf8 && !IsUtf16(found.name) && found.markLength == 0 &&
      IsValidUtf8WithSequences(page) && MeetsInvalidSequences(page, found.name)) {
    found.overruledLabel = label;
    found.name = kUtf8;
  }
  return found;
}

}  // namespace lumaret
