// Visibility: `pub`, `pub(crate)`, `pub(in path)` and a macro's `$vis:vis`.
#include "syntax/parse.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// A macro's `$vis:vis` arrives as an invisible group holding a visibility, empty when the
// visibility was; it becomes a Visibility holding that Group[none] with the parsed parts.
Node* parse_grouped_visibility(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  ParseStream ahead = s.fork();
  Delimited group(ahead);
  Node* parsed = parse_visibility(group.inner);
  if (!parsed) return {};
  if (!group.inner.is_empty()) return s.make(Kind::Visibility);  // something else in a group
  s.advance_to(ahead);
  group.node->children.take_back(parsed->children);
  Node* vis = s.make(Kind::Visibility);
  vis->add(Role::Contents, group.close());
  return vis;
}

}  // namespace

Node* parse_visibility(ParseStream& s) {
  if (s.peek_group(Delimiter::None)) return parse_grouped_visibility(s);
  Node* vis = s.make(Kind::Visibility);
  if (!s.peek(keyword::Pub)) return vis;  // `crate` alone is no visibility any more
  vis->add(Role::Keyword, s.next_tree());
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group(Delimiter::Parenthesis)) return vis;
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; any other group after `pub`
  // belongs to what follows (`struct S(pub (A, B));`).
  const host::TokenStream content = t->stream;
  const bool word = content.size() == 1 && (content[0].is_ident(keyword::Crate) ||
                                            content[0].is_ident(keyword::SelfValue) ||
                                            content[0].is_ident(keyword::Super));
  const bool in_path = content.size() >= 1 && content[0].is_ident(keyword::In);
  if (!word && !in_path) return vis;
  Delimited group(s);
  group.node->add(Role::Keyword, group.inner.next_tree());
  if (in_path && !group.node->add(Role::Path, parse_path(group.inner, PathStyle::Mod))) return {};
  if (!group.inner.is_empty()) return group.inner.fail("unexpected token, expected `)`");
  vis->add(Role::Contents, group.close());
  return vis;
}

}  // namespace vesk::syntax
