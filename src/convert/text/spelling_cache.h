// The spellings the handheld writer made once, kept for the life of the process, one set per
// charset: a spelling depends on nothing else, and spelling an ideograph costs microseconds.
// Each kind is forgotten when it reaches kRememberedSpellings entries, so that none grows with
// the pages. For one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "convert/text/handheld_charset.h"

namespace lumaret {

inline constexpr std::size_t kRememberedSpellings = 1 << 14;

// Keys and what was made of them, at most kRememberedSpellings.
template <class Key, class Value, class Hash = std::hash<Key>>
class RememberedSpellings {
 public:
  // What make(key) gave for key, made now when it is not remembered.
  template <class Make>
  const Value& Find(const Key& key, Make&& make) {
    auto known = m_made.find(key);
    if (known == m_made.end()) {
      if (m_made.size() >= kRememberedSpellings) m_made.clear();
      known = m_made.emplace(key, make(key)).first;
    }
    return known->second;
  }

 private:
  std::unordered_map<Key, Value, Hash> m_made;
};

struct SpelledRun {
  std::string text;
  bool romanised = false;  // by a transliterator into Latin letters
};

struct U16Hash {
  std::size_t operator()(const std::u16string& text) const {
    return std::hash<std::u16string_view>()(text);
  }
};

struct Spellings {
  RememberedSpellings<std::u16string, SpelledRun, U16Hash> runs;
  RememberedSpellings<char32_t, std::string> ideographs;
  RememberedSpellings<char32_t, std::string> asciiForms;  // one character, in ASCII
};

// The process's set for charset.
Spellings& TheSpellings(HandheldCharset charset);

}  // namespace lumaret
