// Spells the letters c, s, z with caron (and capitals) as "cx", "sx", "zx" ("Cx", ...), from
// UTF-8 byte pairs, named and decimal references, and turns "&nbsp;" into the byte A0.
#pragma once

#include "convert/rules/document.h"

namespace lumaret {

void Transliterate(Document& doc);

}  // namespace lumaret
