// Conventions of this file:
// - The page is decoded once into UTF-8 (DecodePage, by page_decoding.h) in the encoding that
//   encoding_detection.h finds; a UTF-8 page is taken as it is. The lean and article modes
//   parse that text. Then it is read left to right once, token by token as the one HTML lexer
//   gives them, and the bytes for the handheld are built in one string. Nothing is spliced.
// - Raw ASCII of the page is markup and is copied as it is. What decoding a reference or
//   spelling a character makes is content: HandheldWriter (handheld_writer.h) escapes it,
//   so it never becomes markup.
// - References are decoded in text, in the raw text of title and textarea (by the rule of text)
//   and in attribute values (by the rule of attributes); not in comments, doctypes, script or
//   style, where a browser does not read them either.
// - Control characters never reach the handheld: the bytes of one are skipped where ASCII runs
//   are copied, and HandheldWriter drops the characters of one.
// - Both the decoded page and the page for the handheld stop at kMaxProcessedCopy bytes, and a
//   page so cut ends with kCutNote; a page that cannot be decoded is an error, never a short page.
#include "convert/text/reading.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/limits.h"
#include "convert/text/char_refs.h"
#include "convert/text/handheld_writer.h"
#include "convert/text/html_lexer.h"
#include "convert/text/page_decoding.h"

namespace lumaret {
namespace {

// Room kept past the limit for the last spelled run and the note.
constexpr std::size_t kSlack = 4096;

// The bytes that end a run of ASCII copied as it is: a reference may start at "&", a character
// beyond ASCII needs decoding, a control is dropped.
constexpr std::array<bool, 256> kEndsAsciiRun = [] {
  std::array<bool, 256> ends{};
  for (std::size_t byte = 0; byte < ends.size(); ++byte)
    ends[byte] = byte >= 0x80 || byte == '&' || IsDroppedControl(static_cast<char32_t>(byte));
  return ends;
}();

// Writes page[begin, end) for the handheld: ASCII as markup, other characters as content at
// place, and references, when place says how to read them, as the characters they stand for.
// Once out holds limit bytes nothing more is written. out grows in steps that never pass the
// limit and its slack, so a page spelled many times longer than it came costs no more.
class SpanWriter {
 public:
  SpanWriter(std::string_view page, HandheldWriter& writer, std::string& out, std::size_t limit)
      : m_page(page), m_writer(writer), m_out(out), m_limit(limit) {}

  // False once the limit is reached.
  bool Write(std::size_t begin, std::size_t end, const ReferencePlace* references, Place place) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_page.data());
    const auto length = static_cast<std::int64_t>(end);
    for (auto i = static_cast<std::int64_t>(begin); i < length;) {
      if (!Room()) return false;
      const std::uint8_t byte = bytes[i];
      if (byte == '&' && references != nullptr) {
        const CharReference reference =
            ReferenceAt(m_page.substr(0, end), static_cast<std::size_t>(i), *references);
        if (reference.length != 0) {
          if (reference.first != 0) m_writer.Character(reference.first, place);
          if (reference.second != 0) m_writer.Character(reference.second, place);
          i += static_cast<std::int64_t>(reference.length);
          continue;
        }
      }
      if (byte < 0x80 && IsDroppedControl(byte)) {
        // HTML, CSS and JavaScript read a form feed between markup as white space.
        if (byte == '\f' && references == nullptr) m_writer.Markup(' ');
        ++i;
        continue;
      }
      if (byte < 0x80) {
        // ASCII up to the next reference, control or non-ASCII character, in one piece (within
        // the slack).
        std::int64_t stop = i + 1;
        while (stop < length && stop - i < static_cast<std::int64_t>(kSlack) &&
               !kEndsAsciiRun[bytes[stop]]) {
          ++stop;
        }
        m_writer.Markup(
            m_page.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(stop - i)));
        i = stop;
        continue;
      }
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      m_writer.Character(c < 0 ? 0xFFFD : static_cast<char32_t>(c), place);
    }
    return Room();
  }

 private:
  bool Room() {
    if (m_out.size() >= m_limit) return false;
    if (m_out.capacity() - m_out.size() < kSlack)
      m_out.reserve(std::min(std::max(m_out.capacity() * 2, kSlack), m_limit + 2 * kSlack));
    return true;
  }

  std::string_view m_page;
  HandheldWriter& m_writer;
  std::string& m_out;
  std::size_t m_limit;
};

// A tag: its names and the blanks and quotes between attributes as markup, each value as
// content of an attribute, its quote the one that ends it.
bool WriteTag(const HtmlToken& tag, std::string_view page, SpanWriter& spans) {
  static constexpr ReferencePlace kInAttribute = ReferencePlace::kAttribute;
  std::size_t at = tag.begin;
  for (const HtmlAttribute& attribute : *tag.attributes) {
    if (attribute.value.empty()) continue;
    const auto valueBegin = static_cast<std::size_t>(attribute.value.data() - page.data());
    const std::size_t valueEnd = valueBegin + attribute.value.size();
    if (!spans.Write(at, valueBegin, nullptr, {}) ||
        !spans.Write(valueBegin, valueEnd, &kInAttribute,
                     {attribute.quote, IsLinkAttribute(attribute.name)}))
      return false;
    at = valueEnd;
  }
  return spans.Write(at, tag.end, nullptr, {});
}

// The page made readable into out, which stops once it holds limit bytes; true when it did.
bool WriteReadable(std::string_view page, HandheldCharset charset, std::size_t limit,
                   std::string& out) {
  static constexpr ReferencePlace kInText = ReferencePlace::kText;
  HandheldWriter writer(charset, out);
  SpanWriter spans(page, writer, out, limit);
  HtmlLexer lexer(page);
  HtmlToken token;
  bool room = true;
  while (room && lexer.Next(token)) {
    switch (token.kind) {
      case HtmlTokenKind::kText:
        room = spans.Write(token.begin, token.end, &kInText, {});
        break;
      case HtmlTokenKind::kRawText: {
        const bool replaceable =
            EqualsFolded(token.name, "title") || EqualsFolded(token.name, "textarea");
        room = spans.Write(token.begin, token.end, replaceable ? &kInText : nullptr, {});
        break;
      }
      case HtmlTokenKind::kStartTag:
      case HtmlTokenKind::kEndTag:
        room = WriteTag(token, page, spans);
        break;
      case HtmlTokenKind::kComment:
      case HtmlTokenKind::kDoctype:
        room = spans.Write(token.begin, token.end, nullptr, {});
        break;
    }
  }
  writer.Finish();
  return !room || lexer.Position() < page.size();
}

// Drops from UTF-8 text the control characters ReadableText would drop; the form feed stays,
// which a parser reads as white space between markup and ReadableText drops where it is text.
void DropControls(std::string& text) {
  static constexpr std::array<bool, 256> kMayDrop = [] {
    std::array<bool, 256> mayDrop{};
    for (std::size_t byte = 0; byte < 0x80; ++byte)
      mayDrop[byte] = byte != '\f' && IsDroppedControl(static_cast<char32_t>(byte));
    mayDrop[0xC2] = true;  // the lead byte of U+0080 to U+00BF
    return mayDrop;
  }();
  // Eight bytes at a time while none is below 20, 7F or C2: the bit trick finds a byte below a
  // value (below 1, once xored with a value, a byte of that value). Tab, line feed, carriage
  // return and form feed send their eight bytes the slow way.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const auto plain = [](std::uint64_t word) {
    const std::uint64_t del = word ^ (0x7F * kOnes);
    const std::uint64_t lead = word ^ (0xC2 * kOnes);
    return ((((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del) | ((lead - kOnes) & ~lead)) &
            (0x80 * kOnes)) == 0;
  };
  // What is kept moves down only where something was dropped before it.
  std::size_t kept = 0;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::uint64_t word = 0; i + 8 <= text.size()) {
      std::memcpy(&word, text.data() + i, 8);
      if (plain(word)) {
        i += 7;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!kMayDrop[byte]) continue;
    std::size_t dropped = 1;
    if (byte == 0xC2) {
      const char32_t next = i + 1 < text.size() ? Code(text[i + 1]) : 0;
      if (next < 0x80 || next > 0x9F) continue;
      dropped = 2;  // U+0080 to U+009F
    }
    if (kept != runStart) std::memmove(text.data() + kept, text.data() + runStart, i - runStart);
    kept += i - runStart;
    i += dropped - 1;
    runStart = i + 1;
  }
  if (kept == runStart) return;
  const std::size_t tail = text.size() - runStart;
  std::memmove(text.data() + kept, text.data() + runStart, tail);
  text.resize(kept + tail);
}

}  // namespace

Result<DecodedPage> DecodePage(std::string&& fetched, std::string_view headerCharset) {
  PageEncoding encoding = DetectEncoding(fetched, headerCharset);
  return DecodePage(std::move(fetched), std::move(encoding));
}

Result<DecodedPage> DecodePage(std::string&& fetched, PageEncoding encoding) {
  DecodedPage page;
  page.fetchedSize = fetched.size();
  if (encoding.name == kUtf8) {
    fetched.erase(0, encoding.markLength);
    page.text = std::move(fetched);
  } else {
    DecodedText decoded = DecodeToUtf8(std::string_view(fetched).substr(encoding.markLength),
                                       encoding.name, kMaxProcessedCopy);
    if (!decoded.failure.empty()) return Error{std::move(decoded.failure)};
    std::string().swap(fetched);
    page.text = std::move(decoded.text);
    page.cut = decoded.cut;
  }
  page.encoding = std::move(encoding);
  return page;
}

std::string TextForParser(std::string_view utf8) {
  std::string text(utf8);
  DropControls(text);
  return text;
}

std::string ReadableText(DecodedPage page, HandheldCharset charset) {
  std::string out;
  out.reserve(std::min(page.text.size() + page.text.size() / 8, kMaxProcessedCopy) + 2 * kSlack);
  if (WriteReadable(page.text, charset, kMaxProcessedCopy, out) || page.cut) out += kCutNote;
  return out;
}

Result<std::string> MakeReadable(Document& doc, std::string_view headerCharset,
                                 HandheldCharset charset) {
  Result<DecodedPage> page = DecodePage(std::move(doc.Doc()), headerCharset);
  if (!page) return Error{page.error()};
  std::string note = EncodingNote(page->encoding);
  doc.Doc() = ReadableText(std::move(*page), charset);
  return note;
}

}  // namespace lumaret
