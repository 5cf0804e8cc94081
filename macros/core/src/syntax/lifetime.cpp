// Lifetimes, written or handed over by a macro in invisible groups.
#include "syntax/parse.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// The contents of a lifetime: `'` Name, or an invisible group holding them (nested when a
// fragment was passed on through several macros), appended to `into`.
bool parse_lifetime_parts(ParseStream& s, Node& into) {
  if (s.peek_lifetime()) {
    into.add(Role::None, s.next_tree());
    into.add(Role::Name, s.next_tree());
    return true;
  }
  return into.add(Role::Contents, parse_nested_group(s, parse_lifetime_parts));
}

}  // namespace

bool peek_any_lifetime(const ParseStream& s, size_t n) {
  if (s.peek_lifetime(n)) return true;
  const TokenTree* t = s.peek_tree(n);
  if (!t) return false;
  const TokenTree& fragment = host::innermost_group(*t);
  const host::TokenStream inside = fragment.stream;
  return fragment.is_group(Delimiter::None) && inside.size() == 2 &&
         inside[0].is_joint_punct('\'') && inside[1].is_ident();
}

Node* parse_lifetime(ParseStream& s) {
  if (!peek_any_lifetime(s)) return s.fail("expected lifetime");
  Node* lt = s.make(Kind::Lifetime);
  if (!parse_lifetime_parts(s, *lt)) return {};
  return lt;
}

}  // namespace vesk::syntax
