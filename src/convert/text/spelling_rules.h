// The transliterators the handheld writer spells with: ICU's Any-Latin, Latin-ASCII and NFKC
// between rules of our own (Chinese and Japanese punctuation, the long-vowel mark, symbols, the
// letters Any-Latin leaves, tone marks of ideographs).
#pragma once

#include <unicode/translit.h>

#include <memory>

namespace lumaret {

// The transliterators, made once (making Any-Latin takes tens of milliseconds) and kept for the
// life of the process. Any may be missing when ICU lacks its data; then what it would have
// spelled becomes "?".
struct Transliterators {
  Transliterators();
  std::unique_ptr<icu::Transliterator> romaniser;   // a run in other scripts into Latin
  std::unique_ptr<icu::Transliterator> ideographs;  // one ideograph into Latin
  std::unique_ptr<icu::Transliterator> characters;  // one character still left, into ASCII
};

// The process's one set, made on the first call.
Transliterators& TheTransliterators();

}  // namespace lumaret
