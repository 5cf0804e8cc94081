/*
 * Lookahead that consumes nothing: each test accepts its one-character operator only after ruling
 * out the longer one starting alike, `::` or `!=`.
 */
#include "syntax/peek.h"

namespace vesk::syntax {

bool peek_single_colon(const ParseStream& s, size_t n) {
  return s.peek_punct(":", n) && !s.peek_punct("::", n);
}

bool peek_macro_bang(const ParseStream& s, size_t n) {
  const host::TokenTree* g = s.peek_tree(n + 1);
  return s.peek_punct("!", n) && !s.peek_punct("!=", n) && g && g->is_group() &&
         g->delimiter != host::Delimiter::None;
}

}  // namespace vesk::syntax
