// For tests of the real lines: the folder of the line locks, one for the whole test executable,
// as one user's proxies share theirs. The first lock taken makes it.
#pragma once

#include <string>

#include "support/files.h"

namespace lumaret {

inline const std::string& TestLockFolder() {
  static const support::TempFolder folder;
  static const std::string path = folder.Path("lumaret").string();
  return path;
}

}  // namespace lumaret
