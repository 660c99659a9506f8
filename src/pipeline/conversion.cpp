#include "pipeline/conversion.h"

#include "convert/html.h"
#include "convert/text_page.h"

namespace lumaret {

ConversionKind ChooseConversion(std::string_view ContentType) {
  if (ContentType == "text/html") return ConversionKind::kHtml;
  if (ContentType.substr(0, 6) == "image/") return ConversionKind::kPicture;
  return ConversionKind::kText;
}

Status ConvertByType(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
                     std::string_view ContentType, std::string_view CurrentURL,
                     const PictureSettings& settings, const ReadingSettings& reading,
                     std::string_view charset, TextCut cut, const PageModes& modes) {
  switch (ChooseConversion(ContentType)) {
    case ConversionKind::kHtml:
      announcer.SendContentFrame(0, 0, "text/html");
      return PreprocessDoc(doc, announcer, settings.WorkFolder, reading, charset, cut, modes);
    case ConversionKind::kPicture:
      return ConvertPicture(doc, announcer, runner, settings);
    case ConversionKind::kText:
      break;
  }
  return ConvertText(doc, announcer, ContentType, CurrentURL, settings.WorkFolder, reading, charset,
                     cut);
}

}  // namespace lumaret
