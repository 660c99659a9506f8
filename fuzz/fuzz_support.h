// What the fuzz targets share: a work folder made once per process, and the check that stops a
// run with the broken property named, so libFuzzer keeps the input as a finding.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumaret::fuzz {

// A fresh folder under the system's temporary folder, with its trailing separator.
inline const std::string& WorkFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

inline void CheckOrAbort(const char* target, bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
  }
}

}  // namespace lumaret::fuzz
