// Text typed by the operator, brought back to the 8-bit Windows-1250 form every string has.
#pragma once

#include <QString>

#include <string>

namespace lumaret {

// Each character becomes its Windows-1250 byte; one that the code page lacks becomes "?".
std::string Windows1250FromUnicode(const QString& text);

}  // namespace lumaret
