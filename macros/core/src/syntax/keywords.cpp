#include "syntax/keywords.h"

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

}  // namespace

bool is_keyword(host::Str text) {
  for (const ListedWord& w : kWords) {
    if (w.word_class != WordClass::Weak && text == w.text) return true;
  }
  return false;
}

}  // namespace vesk::syntax
