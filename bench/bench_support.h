// What the benchmark programs share: the folder of real pages (the environment's
// LUMARET_CORPUS_DIR, else the one the build was configured with), and temporary folders that are
// removed however the program ends: by returning, by exit(), by abort() or by a signal that ends
// it (Ctrl-C, SIGTERM, SIGHUP).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lumaret::bench {

inline std::filesystem::path CorpusFolder() {
  const char* chosen = std::getenv("LUMARET_CORPUS_DIR");
  return (chosen != nullptr && *chosen != '\0') ? chosen : LUMARET_CORPUS_DIR;
}

// True when the corpus is there; otherwise prints the one line that says which folder is missing,
// what to set, and what the program does instead.
inline bool HaveCorpus(std::string_view program, std::string_view instead) {
  if (std::filesystem::is_directory(CorpusFolder() / "html")) return true;
  std::fprintf(stderr, "%.*s: no corpus at %s: set LUMARET_CORPUS_DIR to the corpus folder; %.*s\n",
               static_cast<int>(program.size()), program.data(), CorpusFolder().c_str(),
               static_cast<int>(instead.size()), instead.data());
  return false;
}

namespace detail {

inline std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

inline void RemoveFolders() {
  for (const std::string& folder : Folders()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Folders().clear();
}

// The program is ending anyway: the folders go, then the signal does what it would have done.
inline void RemoveFoldersAndEnd(int signo) {
  RemoveFolders();
  std::signal(signo, SIG_DFL);
  std::raise(signo);
}

}  // namespace detail

// A fresh folder "<stem>-XXXXXX" under `under` (the system's temporary folder when empty), with
// its trailing separator; the program ends with status 1 when it cannot be made.
inline std::string TempFolder(std::string_view stem, std::filesystem::path under = {}) {
  static const bool installed = [] {
    // The list first: made before the handler is registered, it is destroyed after it has run.
    detail::Folders();
    std::atexit(detail::RemoveFolders);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGQUIT})
      std::signal(signo, detail::RemoveFoldersAndEnd);
    return true;
  }();
  (void)installed;
  if (under.empty()) under = std::filesystem::temp_directory_path();
  std::string pattern = (under / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a temporary folder like %s\n", pattern.c_str());
    std::exit(1);
  }
  detail::Folders().push_back(pattern);
  return pattern + "/";
}

}  // namespace lumaret::bench
