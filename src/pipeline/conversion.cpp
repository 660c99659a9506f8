#include "pipeline/conversion.h"

#include <new>
#include <string>

#include "convert/html.h"
#include "convert/text_page.h"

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

}  // namespace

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
