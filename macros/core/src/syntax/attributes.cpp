// Rust attributes: `#[...]` and `#![...]`, their paths and contents.
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// The path of an attribute: every identifier may name a segment, keywords included
// (`#[unsafe(no_mangle)]`, `#[r#type]`); no generic arguments.
Node* parse_attribute_path(ParseStream& s) {
  Node* path = s.make(Kind::Path);
  if (s.peek_punct("::")) {
    path->add(Role::None, s.next_tree());
    path->add(Role::None, s.next_tree());
  }
  for (;;) {
    Node* seg = s.make(Kind::PathSegment);
    if (!seg->add(Role::Name, s.expect_any_ident())) return {};
    path->add(Role::Segment, seg);
    if (!s.peek_punct("::")) return path;
    path->add(Role::None, s.next_tree());
    path->add(Role::None, s.next_tree());
  }
}

// The contents of an attribute's brackets: path (delimited tokens | `=` tokens)?, appended
// to `into`. A macro's `#[$m]` with `$m:meta` brings them in an invisible group, which is
// kept as a Group[none] child holding them.
bool parse_meta(ParseStream& s, Node& into) {
  if (s.remaining() == 1 && s.peek_group(Delimiter::None)) {
    return into.add(Role::Contents, parse_nested_group(s, parse_meta));
  }
  // `#[$p(args)]`: a macro's `$p:path` arrives in an invisible group of its own.
  if (!into.add(Role::Path, s.peek_group(Delimiter::None)
                                ? parse_path_or_fragment(s, PathStyle::Mod)
                                : parse_attribute_path(s))) {
    return {};
  }
  if (s.peek_punct("=")) {
    into.add(Role::Tokens, s.next_tree());
    if (s.is_empty()) return s.fail("expected expression");
    while (!s.is_empty()) into.add(Role::Tokens, s.next_tree());
  } else if (const TokenTree* t = s.peek_tree(); t && t->is_group() &&
                                                 t->delimiter != Delimiter::None) {
    into.add(Role::Tokens, s.next_tree());
  }
  if (!s.is_empty()) return s.fail("unexpected token, expected `]`");
  return true;
}

// `#` [`!`] `[` meta `]`
Node* parse_attribute(ParseStream& s, bool inner_attr) {
  Node* attr = s.make(Kind::Attribute);
  attr->add(Role::None, s.next_tree());
  if (inner_attr) attr->add(Role::Inner, s.next_tree());
  Delimited brackets(s);
  if (!parse_meta(brackets.inner, *brackets.node)) return {};
  attr->add(Role::Contents, brackets.close());
  return attr;
}

bool peek_outer_attr(const ParseStream& s) {
  return s.peek_punct("#") && s.peek_group(Delimiter::Bracket, 1);
}

bool peek_inner_attr(const ParseStream& s) {
  return s.peek_punct("#") && s.peek_punct("!", 1) && s.peek_group(Delimiter::Bracket, 2);
}

}  // namespace

bool parse_outer_attrs(ParseStream& s, Node& into) {
  while (peek_outer_attr(s)) {
    if (!into.add(Role::Attr, parse_attribute(s, false))) return {};
  }
  return true;
}

bool parse_inner_attrs(ParseStream& s, Node& into) {
  while (peek_inner_attr(s)) {
    if (!into.add(Role::Attr, parse_attribute(s, true))) return {};
  }
  return true;
}

}  // namespace vesk::syntax
