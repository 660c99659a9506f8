// The text branch: every body that is neither "text/html" nor a picture. Page markup is
// rendered; any other text becomes a preformatted page.
#pragma once

#include <string_view>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/limits.h"
#include "convert/rules/document.h"
#include "convert/text/reading.h"

namespace lumaret {

// True when the body is page markup: CurrentURL ends in ".qml", Doc starts with "!", or the
// content type is "text/x-qml" (all exact, letter case included).
bool IsQml(std::string_view CurrentURL, std::string_view ContentType, std::string_view Doc);

// Content frame "text/html" (0 x 0), the status "converting", line ends to CR, markup or "<pre>"
// reflow, dump, cut to kMaxTextDocument (unless cut is kWhole). Fails only when the dump cannot
// be written. In reading mode a text that is not page markup is made readable first (Charset:
// the header's charset parameter).
Status ConvertText(Document& doc, ContentAnnouncer& announcer, std::string_view ContentType,
                   std::string_view CurrentURL, std::string_view WorkFolder,
                   const ReadingSettings& reading = {}, std::string_view charset = {},
                   TextCut cut = TextCut::kToLimit);

}  // namespace lumaret
