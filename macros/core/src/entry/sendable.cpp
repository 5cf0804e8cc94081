/*
 * Walks the decoded input tokens in order and turns the first one whose text or character does not
 * fit its kind into an error at the call site. Identifiers and punctuation are judged by the
 * helpers here, literals by the syntax code; an empty error means the walk reached the end.
 */
#include "entry/sendable.h"

#include "host/utf8.h"
#include "syntax/keywords.h"
#include "syntax/lit.h"

namespace vesk::entry {

using host::Str;

namespace {

bool is_ascii_ident_char(char c, bool first) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (!first && c >= '0' && c <= '9');
}

// Non-ASCII characters are taken as the compiler sends them (it has checked them already).
bool is_ident_text(Str text, bool raw) {
  // Must come before the loop, which would refuse the `$`.
  if (text == "$crate") return !raw;
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x80 && !is_ascii_ident_char(text[i], i == 0)) return false;
  }
  namespace keyword = syntax::keyword;
  // These words pass when plain and fail only with the raw flag: `self` is accepted, `r#self` is
  // not.
  const bool cannot_be_raw = text == keyword::Underscore || text == keyword::SelfValue ||
                             text == keyword::Super || text == keyword::Crate ||
                             text == keyword::SelfType;
  return !(raw && cannot_be_raw);
}

bool is_punct_char(char c) { return c != '\0' && Str("=<>!~+-*/%^&|@.,;:#$?'").find(c) != SIZE_MAX; }

}  // namespace

host::Error unsendable_token_error(host::Arena& arena, const host::DecodedInput& input) {
  const auto unsendable = [&](Str what) {
    return host::Error(arena, what, host::Span::call_site());
  };
  for (uint32_t i = 0; i < input.original_count; ++i) {
    const host::TokenTree& t = *input.originals[i];
    switch (t.kind) {
      case host::TokenKind::Ident:
        // The encoding is checked separately because `is_ident_text` lets every byte from 0x80 up
        // through, malformed sequences included.
        if (!host::is_valid_utf8(t.text) || !is_ident_text(t.text, t.raw)) {
          return unsendable("an identifier the compiler could not have sent");
        }
        break;
      case host::TokenKind::Punct:
        if (!is_punct_char(t.ch)) {
          return unsendable("a punctuation character the compiler could not have sent");
        }
        break;
      case host::TokenKind::Literal:
        if (!host::is_valid_utf8(t.text) || !syntax::is_literal_text(t.text)) {
          return unsendable("a literal the compiler could not have sent");
        }
        break;
      // A group carries no text to judge, so its own entry passes.
      case host::TokenKind::Group: break;
    }
  }
  return host::Error();
}

}  // namespace vesk::entry
