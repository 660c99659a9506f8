// The HTML simplifier: the fixed, ordered rule list that reduces a fetched page to the small tag
// set the handheld shows, then the letter transliteration, the dump and the cut.
#pragma once

#include <string_view>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/limits.h"
#include "convert/rules/document.h"
#include "convert/rules/html_rules.h"
#include "convert/text/reading.h"
#include "convert/tree/page_modes.h"

namespace lumaret {

// Announces the conversion, collects spaces, deletes CR LF TAB, applies the rules and the
// transliteration, dumps the whole page to "output.htm" and cuts Doc to kMaxTextDocument (unless
// cut is kWhole). Fails only when the dump cannot be written; Doc is converted and cut all the
// same. In reading mode the page is first decoded, once (charset: the header's charset
// parameter), and made readable, and the transliteration, which would only undo what that wrote,
// is left out. Lean and article modes (modes, which imply reading mode) rewrite the decoded page
// before it is made readable, in a bounded child that runner starts (none: here). Fails too when
// the page cannot be decoded or a stop request ended that child.
Status PreprocessDoc(Document& doc, ContentAnnouncer& announcer, std::string_view WorkFolder,
                     const ReadingSettings& reading = {}, std::string_view charset = {},
                     TextCut cut = TextCut::kToLimit, const PageModes& modes = {},
                     ProcessRunner* runner = nullptr);

// The rewriting of PreprocessDoc alone: spaces, line breaks and tabs, the 126 rules, the
// transliteration. Rules whose search text cannot occur in the page are skipped unrun, which
// changes nothing in the result. While it runs it takes the document's splice observer slot.
// A page already made readable skips the transliteration.
enum class PageLetters { kAsFetched, kReadable };
void SimplifyHtml(Document& doc, PageLetters letters = PageLetters::kAsFetched);

// One rule, run as its definition says.
void ApplyHtmlRule(Document& doc, const HtmlRule& rule);

}  // namespace lumaret
