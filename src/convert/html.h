// The HTML simplifier: the fixed, ordered rule list that reduces a fetched page to the small tag
// set the handheld shows, then the letter transliteration, the dump and the cut.
#pragma once

#include <string_view>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/document.h"

namespace lumaret {

// Sends status 4, collects spaces, deletes CR LF TAB, applies the rules and the
// transliteration, dumps the whole page to "output.htm" and cuts Doc to kMaxTextDocument.
// Fails only when the dump cannot be written.
Status PreprocessDoc(Document& doc, ContentAnnouncer& announcer, std::string_view WorkFolder);

}  // namespace lumaret
