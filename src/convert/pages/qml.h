// The page markup renderer: one item a line, its first character saying what it is. Lines are
// separated by CR only (the text branch normalises line ends first).
#pragma once

#include <string_view>

#include "common/result.h"
#include "convert/rules/document.h"

namespace lumaret {

// Renders Doc to a flat HTML fragment in place, at most kMaxProcessedCopy bytes of it (the rest
// of the lines are not rendered), then CollectSpaces and DumpProcessedDoc.
// Fails only when the dump cannot be written.
Status RenderQML(Document& doc, std::string_view WorkFolder);

}  // namespace lumaret
