#include "syntax/keywords.h"

#include <cstring>

namespace vesk::syntax {

namespace {

enum class WordClass { Strict, Reserved, Weak };

struct ListedWord {
  host::Str text;
  WordClass word_class;
};

constexpr ListedWord kWords[] = {
#define VESK_KEYWORD(name, text, kind) {text, WordClass::kind},
#include "syntax/keywords.def"
#undef VESK_KEYWORD
};

// The strict and reserved keywords ordered by length, with where each length starts: the
// test of an identifier compares it with the keywords of its length alone.
constexpr size_t kLongestKeyword = 8;

struct KeywordsByLength {
  host::Str words[sizeof kWords / sizeof kWords[0]];
  size_t start[kLongestKeyword + 2]{};  // words of length n: [start[n], start[n + 1])
};

constexpr KeywordsByLength keywords_by_length() {
  KeywordsByLength out{};
  size_t count = 0;
  for (size_t len = 0; len <= kLongestKeyword; ++len) {
    out.start[len] = count;
    for (const ListedWord& w : kWords) {
      if (w.word_class != WordClass::Weak && w.text.size() == len) out.words[count++] = w.text;
    }
  }
  out.start[kLongestKeyword + 1] = count;
  return out;
}

constexpr KeywordsByLength kKeywords = keywords_by_length();

static_assert([] {
  for (const ListedWord& w : kWords) {
    if (w.word_class != WordClass::Weak && w.text.size() > kLongestKeyword) return false;
  }
  return true;
}(), "kLongestKeyword is the length of the longest keyword");

}  // namespace

bool is_keyword(host::Str text) {
  if (text.size() > kLongestKeyword) return false;
  for (size_t i = kKeywords.start[text.size()]; i < kKeywords.start[text.size() + 1]; ++i) {
    if (std::memcmp(kKeywords.words[i].ptr, text.ptr, text.size()) == 0) return true;
  }
  return false;
}

}  // namespace vesk::syntax
