/*
 * Keeps messages as arena lists that stay unchanged once built, so copies of an `Error` can share
 * them, and turns a list into tokens that make the compiler report each message.
 */
#include "host/error.h"

namespace vesk::host {

Error::Error(Arena& arena, Str message, Span start, Span end)
    : first_(arena.make(ErrorMessage{message, start, end, nullptr})) {}

size_t Error::count() const {
  size_t n = 0;
  for (const ErrorMessage* m = first_; m; m = m->next) ++n;
  return n;
}

// Both lists are copied, since linking `other` onto the first would also lengthen each `Error`
// sharing it; the texts stay shared. `last` carries over between the parts, so an empty one leaves
// no gap.
Error Error::combined(Arena& arena, Error other) const {
  Error out;
  ErrorMessage* last = nullptr;
  const Error* parts[] = {this, &other};
  for (const Error* e : parts) {
    for (const ErrorMessage* m = e->first_; m; m = m->next) {
      ErrorMessage* copy = arena.make(ErrorMessage{m->text, m->start, m->end, nullptr});
      if (last) {
        last->next = copy;
      } else {
        out.first_ = copy;
      }
      last = copy;
    }
  }
  return out;
}

TokenStream Error::to_compile_error(Arena& arena) const {
  TokenBuilder out(arena);
  for (const ErrorMessage* m = first_; m; m = m->next) {
    out.push(TokenTree::punct(':', Spacing::Joint, m->start));
    out.push(TokenTree::punct(':', Spacing::Alone, m->start));
    out.push(TokenTree::ident("core", m->start));
    out.push(TokenTree::punct(':', Spacing::Joint, m->start));
    out.push(TokenTree::punct(':', Spacing::Alone, m->start));
    out.push(TokenTree::ident("compile_error", m->start));
    out.push(TokenTree::punct('!', Spacing::Alone, m->start));
    // `string_literal` escapes the text, so a quote in a message cannot end the literal early.
    const TokenStream body = one(arena, TokenTree::string_literal(arena, m->text, m->end));
    out.push(TokenTree::group(Delimiter::Brace, body, m->end));
  }
  return out.stream();
}

}  // namespace vesk::host
