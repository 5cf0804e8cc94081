// Attributes, visibility and lifetimes.
#include "syntax/parse.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// The path of an attribute: every identifier may name a segment, keywords included
// (`#[unsafe(no_mangle)]`, `#[r#type]`); no generic arguments.
NodePtr parse_attribute_path(ParseStream& s) {
  auto path = make_node(Kind::Path);
  if (s.peek_punct("::")) {
    path->add(Role::None, s.next_tree());
    path->add(Role::None, s.next_tree());
  }
  for (;;) {
    auto seg = make_node(Kind::PathSegment);
    seg->add(Role::Name, s.expect_any_ident());
    path->add(Role::Segment, std::move(seg));
    if (!s.peek_punct("::")) return path;
    path->add(Role::None, s.next_tree());
    path->add(Role::None, s.next_tree());
  }
}

// `#` [`!`] `[` path (delimited tokens | `=` tokens)? `]`
NodePtr parse_attribute(ParseStream& s, bool inner_attr) {
  auto attr = make_node(Kind::Attribute);
  attr->add(Role::None, s.next_tree());
  if (inner_attr) attr->add(Role::None, s.next_tree());
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  g->add(Role::Path, parse_attribute_path(inner));
  if (inner.peek_punct("=")) {
    g->add(Role::Tokens, inner.next_tree());
    if (inner.is_empty()) throw inner.error("expected expression");
    while (!inner.is_empty()) g->add(Role::Tokens, inner.next_tree());
  } else if (const TokenTree* t = inner.peek_tree(); t && t->is_group() &&
                                                     t->delimiter != Delimiter::None) {
    g->add(Role::Tokens, inner.next_tree());
  }
  if (!inner.is_empty()) throw inner.error("unexpected token, expected `]`");
  attr->add(Role::None, std::move(g));
  return attr;
}

bool peek_outer_attr(const ParseStream& s) {
  return s.peek_punct("#") && s.peek_group(Delimiter::Bracket, 1);
}

bool peek_inner_attr(const ParseStream& s) {
  return s.peek_punct("#") && s.peek_punct("!", 1) && s.peek_group(Delimiter::Bracket, 2);
}

}  // namespace

NodePtr parse_lifetime(ParseStream& s) {
  if (!s.peek_lifetime()) throw s.error("expected lifetime");
  auto lt = make_node(Kind::Lifetime);
  lt->add(Role::None, s.next_tree());
  lt->add(Role::Name, s.next_tree());
  return lt;
}

void parse_outer_attrs(ParseStream& s, Node& into) {
  while (peek_outer_attr(s)) into.add(Role::Attr, parse_attribute(s, false));
}

void parse_inner_attrs(ParseStream& s, Node& into) {
  while (peek_inner_attr(s)) into.add(Role::Attr, parse_attribute(s, true));
}

bool is_inner_attribute(const Node& attribute) {
  return attribute.kind == Kind::Attribute && attribute.children.size() > 1 &&
         attribute.children[1].is_token() && attribute.children[1].token.is_punct('!');
}

NodePtr parse_visibility(ParseStream& s) {
  auto vis = make_node(Kind::Visibility);
  if (!s.peek_ident("pub")) return vis;  // `crate` alone is no visibility any more
  vis->add(Role::Keyword, s.next_tree());
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group(Delimiter::Parenthesis)) return vis;
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; any other group after `pub`
  // belongs to what follows (`struct S(pub (A, B));`).
  const host::TokenStream& content = t->stream;
  const bool word = content.size() == 1 &&
                    (content[0].is_ident("crate") || content[0].is_ident("self") ||
                     content[0].is_ident("super"));
  const bool in_path = content.size() >= 1 && content[0].is_ident("in");
  if (!word && !in_path) return vis;
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  g->add(Role::Keyword, inner.next_tree());
  if (in_path) g->add(Role::Path, parse_path(inner, PathStyle::Mod));
  if (!inner.is_empty()) throw inner.error("unexpected token, expected `)`");
  vis->add(Role::None, std::move(g));
  return vis;
}

}  // namespace vesk::syntax
