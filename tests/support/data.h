// The fixtures of the tests: the small files under tests/data/, which every test may use, and the
// folder of real pages and pictures, which only the corpus tests use. The corpus folder is the
// environment's LUMARET_CORPUS_DIR, else the one the build was configured with (by default
// ../shared/corpus beside the source tree); a corpus test is skipped when it is not there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace lumaret::support {

// tests/data/<name> in the source tree.
std::filesystem::path DataPath(std::string_view name);
// Its bytes; a test fails when the file is missing.
std::string ReadData(std::string_view name);

std::filesystem::path CorpusFolder();
bool HaveCorpus();
// The one line a skipped corpus test shows: which folder is missing and what to set.
std::string NoCorpusNote();

}  // namespace lumaret::support

// The first statement of a corpus test.
#define LUMARET_SKIP_WITHOUT_CORPUS()                                                          \
  do {                                                                                         \
    if (!::lumaret::support::HaveCorpus()) GTEST_SKIP() << ::lumaret::support::NoCorpusNote(); \
  } while (false)
