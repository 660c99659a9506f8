// Reading and writing a whole file as bytes. A failure carries the system's reason alone
// ("No such file or directory"): the caller says which file it was and what it was for.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

Result<std::string> ReadWholeFile(const std::string& path);
// Creates or empties the file, then writes the pieces one after another.
Status WriteWholeFile(const std::string& path, std::initializer_list<std::string_view> pieces);

}  // namespace lumaret
