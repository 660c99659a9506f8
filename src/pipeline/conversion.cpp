#include "pipeline/conversion.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/ascii.h"
#include "convert/pages/text_page.h"
#include "convert/rules/html.h"

namespace lumaret {

ConversionKind ChooseConversion(std::string_view ContentType) {
  if (ContentType == kHtmlType) return ConversionKind::kHtml;
  if (ContentType.substr(0, 6) == "image/") return ConversionKind::kPicture;
  return ConversionKind::kText;
}

namespace {

Status Convert(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
               std::string_view ContentType, std::string_view CurrentURL,
               const PictureSettings& settings, const ReadingSettings& reading,
               std::string_view charset, TextCut cut, const PageModes& modes) {
  switch (ChooseConversion(ContentType)) {
    case ConversionKind::kHtml:
      announcer.SendContentFrame(0, 0, kHtmlType);
      return PreprocessDoc(doc, announcer, settings.WorkFolder, reading, charset, cut, modes,
                           &runner);
    case ConversionKind::kPicture:
      return ConvertPicture(doc, announcer, runner, settings);
    case ConversionKind::kText:
      break;
  }
  return ConvertText(doc, announcer, ContentType, CurrentURL, settings.WorkFolder, reading, charset,
                     cut);
}

// Where a cut at limit falls back to: the start of a tag ("<" and a letter, "/" or "!") with no
// ">" after it, else the "&" of a character reference with no ";" yet; else limit itself.
std::size_t SoundCut(std::string_view page, std::size_t limit) {
  const std::string_view kept = page.substr(0, limit);
  if (const std::size_t open = kept.rfind('<');
      open != std::string_view::npos && open + 1 < page.size() &&
      kept.find('>', open) == std::string_view::npos &&
      (IsAsciiAlnum(Code(page[open + 1])) || page[open + 1] == '/' || page[open + 1] == '!')) {
    return open;
  }
  // The longest reference name, "&CounterClockwiseContourIntegral;", has 31 characters.
  constexpr std::size_t kLongestReference = 33;
  const std::size_t amp = kept.rfind('&');
  if (amp == std::string_view::npos || kept.size() - amp >= kLongestReference) return limit;
  for (const char c : kept.substr(amp + 1)) {
    if (!IsAsciiAlnum(Code(c)) && c != '#') return limit;
  }
  return amp;
}

}  // namespace

bool NotesTheCut(ConversionKind kind, const ReadingSettings& reading, const PageModes& modes) {
  return kind != ConversionKind::kPicture && (reading.on || modes.any());
}

std::string CutPageNote() {
  return "<p>[The page is cut here at " + std::to_string(kMaxTextDocument) +
         " characters: continuation=on sends all of it in parts]";
}

void CutWithNote(std::string& page, std::string_view tail) {
  if (page.size() + tail.size() <= kMaxTextDocument) {
    page += tail;
    return;
  }
  const std::string note = std::string(tail) + CutPageNote();
  const std::size_t room = kMaxTextDocument - std::min(note.size(), kMaxTextDocument);
  page.resize(SoundCut(page, room));
  page.shrink_to_fit();  // the memory of the whole page goes back before delivery
  page.append(note.substr(0, kMaxTextDocument - page.size()));
}

Status ConvertByType(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
                     std::string_view ContentType, std::string_view CurrentURL,
                     const PictureSettings& settings, const ReadingSettings& reading,
                     std::string_view charset, TextCut cut, const PageModes& modes) {
  // Every conversion is bounded at the default limits; a tighter address-space limit than they
  // need must still end in an answer, not in the end of the proxy.
  try {
    return Convert(doc, announcer, runner, ContentType, CurrentURL, settings, reading, charset, cut,
                   modes);
  } catch (const std::bad_alloc&) {
    std::string().swap(doc.Doc());
    return Error{std::string(kOutOfMemoryReason)};
  }
}

}  // namespace lumaret
