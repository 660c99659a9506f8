// Conventions of this file:
// - The labels are the Encoding Standard's table, one row per encoding, beside the ICU converter
//   that reads it.
// - The prescan is the HTML standard's algorithm as it is written, a byte scanner of its own: it
//   reads attributes of every tag but knows neither raw text nor character references, and it
//   ends without an answer wherever the bytes run out. It is the one place that reads tags
//   without the HTML lexer, because the standard reads them so and browsers follow it.
// - The later change of encoding reads meta tags as the lexer gives them, as the parser does.
// - Nothing is copied from the page but labels and attribute values of meta tags.
#include "convert/text/encoding_detection.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/text/html_lexer.h"
#include "convert/text/page_decoding.h"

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

PageEncoding ReadIn(std::string_view name, std::size_t markLength = 0) {
  PageEncoding encoding;
  encoding.name = name;
  encoding.markLength = markLength;
  return encoding;
}

PageEncoding ByteOrderMark(std::string_view page) {
  if (page.starts_with("\xEF\xBB\xBF")) return ReadIn(kUtf8, 3);
  if (page.starts_with("\xFE\xFF")) return ReadIn("UTF-16BE", 2);
  if (page.starts_with("\xFF\xFE")) return ReadIn("UTF-16LE", 2);
  return {};
}

bool IsUtf16(std::string_view name) { return name.starts_with("UTF-16"); }

// What a meta declares: a declared UTF-16 cannot be true of a page read as ASCII, so it means
// UTF-8, as the standard says.
std::optional<DeclaredEncoding> Declared(std::string_view label) {
  std::string name = UsableEncoding(label);
  if (name.empty()) return std::nullopt;
  if (IsUtf16(name)) name = kUtf8;
  return DeclaredEncoding{std::string(label), std::move(name)};
}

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

// The prescan's reading of the bytes, one position moving forward. A step that needs a byte past
// the end says so (kOutOfBytes, or false from MoveTo): the scan then ends without an answer.
class PrescanReader {
 public:
  explicit PrescanReader(std::string_view bytes) : m_bytes(bytes) {}

  std::optional<DeclaredEncoding> Run();

 private:
  struct Attribute {
    std::string name;
    std::string value;
  };
  enum class Got { kAttribute, kNone, kOutOfBytes };

  bool StartsWith(std::string_view text) const { return m_bytes.substr(m_at).starts_with(text); }
  bool StartsWithMeta() const;
  bool StartsWithTag() const;
  // Moves to the first byte at or after from for which stop is true; false when there is none.
  template <class Stop>
  bool MoveTo(std::size_t from, Stop stop);
  Got GetAttribute(Attribute& attribute);
  // The meta tag whose attributes start at the position: its encoding, none (the scan goes on
  // after it), or out of bytes.
  Got Meta(std::optional<DeclaredEncoding>& found);

  std::string_view m_bytes;
  std::size_t m_at = 0;
};

// "\t", "\n", "\f", "\r" and " ": the white space of the prescan.
bool IsPrescanSpace(unsigned char c) { return IsSpace(c); }
char Lowered(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c); }

bool PrescanReader::StartsWithMeta() const {
  const std::string_view rest = m_bytes.substr(m_at);
  return rest.size() >= 6 && EqualsFolded(rest.substr(0, 5), "<meta") &&
         (IsPrescanSpace(Code(rest[5])) || rest[5] == '/');
}

bool PrescanReader::StartsWithTag() const {
  const std::string_view rest = m_bytes.substr(m_at);
  const std::size_t letter = rest.size() > 1 && rest[1] == '/' ? 2 : 1;
  return rest.size() > letter && rest[0] == '<' && IsAsciiLetter(Code(rest[letter]));
}

template <class Stop>
bool PrescanReader::MoveTo(std::size_t from, Stop stop) {
  for (m_at = from; m_at < m_bytes.size(); ++m_at) {
    if (stop(static_cast<unsigned char>(m_bytes[m_at]))) return true;
  }
  return false;
}

// The standard's "get an attribute": name and value in lower case (ASCII letters only).
PrescanReader::Got PrescanReader::GetAttribute(Attribute& attribute) {
  attribute = {};
  if (!MoveTo(m_at, [](unsigned char c) { return !IsPrescanSpace(c) && c != '/'; }))
    return Got::kOutOfBytes;
  if (m_bytes[m_at] == '>') return Got::kNone;
  // The name, up to "=" (a first "=" is part of it), white space, "/" or ">".
  for (;; ++m_at) {
    if (m_at == m_bytes.size()) return Got::kOutOfBytes;
    const auto c = static_cast<unsigned char>(m_bytes[m_at]);
    if (c == '=' && !attribute.name.empty()) break;
    if (IsPrescanSpace(c)) {
      if (!MoveTo(m_at, [](unsigned char b) { return !IsPrescanSpace(b); }))
        return Got::kOutOfBytes;
      if (m_bytes[m_at] != '=') return Got::kAttribute;
      break;
    }
    if (c == '/' || c == '>') return Got::kAttribute;
    attribute.name += Lowered(c);
  }
  // The value, after the "=" and any white space.
  if (!MoveTo(m_at + 1, [](unsigned char c) { return !IsPrescanSpace(c); }))
    return Got::kOutOfBytes;
  const auto first = static_cast<unsigned char>(m_bytes[m_at]);
  if (first == '"' || first == '\'') {
    for (++m_at; m_at < m_bytes.size(); ++m_at) {
      const auto c = static_cast<unsigned char>(m_bytes[m_at]);
      if (c == first) {
        ++m_at;
        return Got::kAttribute;
      }
      attribute.value += Lowered(c);
    }
    return Got::kOutOfBytes;
  }
  if (first == '>') return Got::kAttribute;
  for (; m_at < m_bytes.size(); ++m_at) {
    const auto c = static_cast<unsigned char>(m_bytes[m_at]);
    if (IsPrescanSpace(c) || c == '>') return Got::kAttribute;
    attribute.value += Lowered(c);
  }
  return Got::kOutOfBytes;
}

// The standard's steps for a meta tag: each attribute name counts once; charset declares at
// once, content only with http-equiv="content-type" (as the prescan lowers it, nothing around).
PrescanReader::Got PrescanReader::Meta(std::optional<DeclaredEncoding>& found) {
  std::vector<std::string> names;
  bool gotPragma = false;
  std::optional<bool> needPragma;
  // Null until an attribute sets it; a charset whose label is no usable encoding is a failure.
  std::optional<std::optional<DeclaredEncoding>> charset;
  Attribute attribute;
  for (;;) {
    const Got got = GetAttribute(attribute);
    if (got == Got::kOutOfBytes) return got;
    if (got == Got::kNone) break;
    if (std::find(names.begin(), names.end(), attribute.name) != names.end()) continue;
    names.push_back(attribute.name);
    if (attribute.name == "http-equiv") {
      gotPragma = gotPragma || attribute.value == "content-type";
    } else if (attribute.name == "content") {
      std::optional<DeclaredEncoding> declared = Declared(ContentCharset(attribute.value));
      if (declared && !charset) {
        charset = std::move(declared);
        needPragma = true;
      }
    } else if (attribute.name == "charset") {
      charset = Declared(attribute.value);
      needPragma = false;
    }
  }
  if (!needPragma || (*needPragma && !gotPragma) || !charset || !*charset) return Got::kNone;
  found = std::move(*charset);
  return Got::kAttribute;
}

std::optional<DeclaredEncoding> PrescanReader::Run() {
  using std::string_view_literals::operator""sv;
  if (StartsWith("<\0?\0x\0"sv)) return DeclaredEncoding{"UTF-16LE", "UTF-16LE"};
  if (StartsWith("\0<\0?\0x"sv)) return DeclaredEncoding{"UTF-16BE", "UTF-16BE"};
  for (; m_at < m_bytes.size(); ++m_at) {
    if (StartsWith("<!--")) {
      // To the ">" of the first "-->"; its dashes may be those of "<!--".
      const std::size_t end = m_bytes.find("-->", m_at + 2);
      if (end == std::string_view::npos) return std::nullopt;
      m_at = end + 2;
    } else if (StartsWithMeta()) {
      m_at += 5;
      std::optional<DeclaredEncoding> found;
      const Got got = Meta(found);
      if (got == Got::kOutOfBytes) return std::nullopt;
      if (got == Got::kAttribute) return found;
    } else if (StartsWithTag()) {
      if (!MoveTo(m_at, [](unsigned char c) { return IsPrescanSpace(c) || c == '>'; }))
        return std::nullopt;
      Attribute ignored;
      Got got;
      while ((got = GetAttribute(ignored)) == Got::kAttribute) {
      }
      if (got == Got::kOutOfBytes) return std::nullopt;
    } else if (StartsWith("<!") || StartsWith("</") || StartsWith("<?")) {
      if (!MoveTo(m_at + 1, [](unsigned char c) { return c == '>'; })) return std::nullopt;
    }
  }
  return std::nullopt;
}

// The standard's "get an XML encoding": the encoding="..." of an XML declaration that opens the
// bytes, written exactly so, its value quoted and without blanks or controls.
std::optional<DeclaredEncoding> XmlEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return std::nullopt;
  const std::size_t end = bytes.find('>');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  const auto skipControls = [&] {
    while (at < declaration.size() && Code(declaration[at]) <= 0x20) ++at;
  };
  skipControls();
  if (at == declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  skipControls();
  if (at == declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
    return std::nullopt;
  const std::size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view label = declaration.substr(at + 1, close - at - 1);
  if (std::any_of(label.begin(), label.end(), [](char c) { return Code(c) <= 0x20; }))
    return std::nullopt;
  return Declared(label);
}

// The rule of the HTML standard's parser for a meta start tag: a charset attribute that names an
// encoding, else http-equiv="content-type" with a content that does.
std::optional<DeclaredEncoding> MetaTagDeclaration(const HtmlToken& meta) {
  if (const HtmlAttribute* charset = meta.Attribute("charset")) {
    if (std::optional<DeclaredEncoding> declared = Declared(charset->Decoded())) return declared;
  }
  const HtmlAttribute* httpEquiv = meta.Attribute("http-equiv");
  const HtmlAttribute* content = meta.Attribute("content");
  if (httpEquiv == nullptr || content == nullptr ||
      !EqualsFolded(httpEquiv->Decoded(), "content-type"))
    return std::nullopt;
  return Declared(ContentCharset(content->Decoded()));
}

// The bytes of page beyond ASCII, and how many of them are not UTF-8; U8_NEXT reads an
// ill-formed sequence as the Encoding Standard does, up to the first byte that cannot continue it.
struct Utf8Count {
  std::size_t beyondAscii = 0;
  std::size_t notUtf8 = 0;
};

Utf8Count CountUtf8(std::string_view page) {
  Utf8Count count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  const auto length = static_cast<std::int64_t>(page.size());
  for (std::int64_t i = 0; i < length;) {
    // ASCII eight bytes at a time: most pages are nearly all ASCII.
    if (std::uint64_t word = 0; i + 8 <= length) {
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const auto read = static_cast<std::size_t>(i - start);
    count.beyondAscii += read;
    if (c < 0) count.notUtf8 += read;
  }
  return count;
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

// A page without any label: UTF-8 when nearly all of it is, else windows-1252.
PageEncoding Unlabelled(std::string_view page) {
  const Utf8Count count = CountUtf8(page);
  if (count.notUtf8 * 100 > count.beyondAscii * (100 - kUtf8SharePercent))
    return ReadIn(UsableEncoding("windows-1252"));
  PageEncoding encoding = ReadIn(kUtf8);
  encoding.beyondAscii = count.beyondAscii;
  encoding.notUtf8 = count.notUtf8;
  return encoding;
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

std::optional<DeclaredEncoding> Prescan(std::string_view bytes) {
  if (std::optional<DeclaredEncoding> found = PrescanReader(bytes).Run()) return found;
  return XmlEncoding(bytes);
}

std::optional<DeclaredEncoding> MetaDeclaration(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.closed || !token.IsTag("meta")) continue;
    if (std::optional<DeclaredEncoding> declared = MetaTagDeclaration(token)) return declared;
  }
  return std::nullopt;
}

PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset) {
  if (PageEncoding mark = ByteOrderMark(page); !mark.name.empty()) return mark;
  std::string_view header = TrimmedSpace(headerCharset);
  if (header.size() >= 2 && (header.front() == '"' || header.front() == '\'') &&
      header.back() == header.front())
    header = header.substr(1, header.size() - 2);
  std::optional<DeclaredEncoding> declared;
  if (std::string name = UsableEncoding(header); !name.empty()) {
    declared = DeclaredEncoding{std::string(header), std::move(name)};
  } else {
    declared = Prescan(page.substr(0, kPrescanBytes));
    // The parser reads a page in an encoding that ASCII's bytes are ASCII in; a meta it meets
    // changes what the prescan or the guess gave.
    if (!declared || !IsUtf16(declared->name)) {
      if (std::optional<DeclaredEncoding> later = MetaDeclaration(page)) declared = later;
    }
    if (!declared) return Unlabelled(page);
  }
  PageEncoding found = ReadIn(declared->name);
  if (found.name != kUtf8 && !IsUtf16(found.name) && IsValidUtf8WithSequences(page) &&
      MeetsInvalidSequences(page, found.name)) {
    found.overruledLabel = std::move(declared->label);
    found.name = kUtf8;
  }
  return found;
}

std::string EncodingNote(const PageEncoding& encoding) {
  if (!encoding.overruledLabel.empty()) {
    return "WARNING: the page declares " + encoding.overruledLabel +
           " but is UTF-8 and is read as UTF-8";
  }
  if (encoding.notUtf8 != 0) {
    return "WARNING: the page declares no encoding and is read as UTF-8, though " +
           std::to_string(encoding.notUtf8) + " of its " + std::to_string(encoding.beyondAscii) +
           " bytes beyond ASCII are not UTF-8";
  }
  return {};
}

}  // namespace lumaret
