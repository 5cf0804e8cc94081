// The words the parser looks for, as typed constants made of keywords.def: `s.peek(
// keyword::Fn)` names a word that exists, where a string could be misspelt and still
// compile. A word matches a non-raw identifier of exactly its text.
#pragma once

#include "host/str.h"

namespace vesk::syntax {

class Word {
 public:
  constexpr explicit Word(host::Str text) : text_(text) {}
  constexpr host::Str text() const { return text_; }
  // Lets a word stand where the token model takes a text: `tree.is_ident(keyword::As)`.
  constexpr operator host::Str() const { return text_; }  // NOLINT(google-explicit-constructor)

 private:
  host::Str text_;
};

namespace keyword {
#define VESK_KEYWORD(name, text, kind) inline constexpr Word name{text};
#include "syntax/keywords.def"
#undef VESK_KEYWORD
}  // namespace keyword

// The language's strict and reserved keywords (2021 edition), which may not name things.
bool is_keyword(host::Str text);

}  // namespace vesk::syntax
