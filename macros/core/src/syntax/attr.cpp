// Attributes, visibility and lifetimes.
#include "syntax/parse.h"
#include "syntax/type_parts.h"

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

// The contents of an attribute's brackets: path (delimited tokens | `=` tokens)?, appended
// to `into`. A macro's `#[$m]` with `$m:meta` brings them in an invisible group, which is
// kept as a Group[none] child holding them.
void parse_meta(ParseStream& s, Node& into) {
  if (s.remaining() == 1 && s.peek_group(Delimiter::None)) {
    NestingGuard guard(s);
    const TokenTree group = s.next_tree();
    NodePtr g = ParseStream::group_node(group);
    ParseStream inner = s.enter(group);
    parse_meta(inner, *g);
    into.add(Role::None, std::move(g));
    return;
  }
  // `#[$p(args)]`: a macro's `$p:path` arrives in an invisible group of its own.
  into.add(Role::Path, s.peek_group(Delimiter::None) ? parse_path_or_fragment(s, PathStyle::Mod)
                                                     : parse_attribute_path(s));
  if (s.peek_punct("=")) {
    into.add(Role::Tokens, s.next_tree());
    if (s.is_empty()) throw s.error("expected expression");
    while (!s.is_empty()) into.add(Role::Tokens, s.next_tree());
  } else if (const TokenTree* t = s.peek_tree(); t && t->is_group() &&
                                                 t->delimiter != Delimiter::None) {
    into.add(Role::Tokens, s.next_tree());
  }
  if (!s.is_empty()) throw s.error("unexpected token, expected `]`");
}

// `#` [`!`] `[` meta `]`
NodePtr parse_attribute(ParseStream& s, bool inner_attr) {
  auto attr = make_node(Kind::Attribute);
  attr->add(Role::None, s.next_tree());
  if (inner_attr) attr->add(Role::None, s.next_tree());
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  parse_meta(inner, *g);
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

namespace {

// The contents of a lifetime: `'` Name, or an invisible group holding them (nested when a
// fragment was passed on through several macros), appended to `into`.
void parse_lifetime_parts(ParseStream& s, Node& into) {
  if (s.peek_lifetime()) {
    into.add(Role::None, s.next_tree());
    into.add(Role::Name, s.next_tree());
    return;
  }
  NestingGuard guard(s);
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  parse_lifetime_parts(inner, *g);
  into.add(Role::None, std::move(g));
}

}  // namespace

bool peek_any_lifetime(const ParseStream& s, size_t n) {
  if (s.peek_lifetime(n)) return true;
  const TokenTree* t = s.peek_tree(n);
  // Looks through nested invisible groups without recursion.
  while (t && t->is_group(Delimiter::None)) {
    const host::TokenStream& inside = t->stream;
    if (inside.size() == 2) return inside[0].is_joint_punct('\'') && inside[1].is_ident();
    t = inside.size() == 1 ? &inside[0] : nullptr;
  }
  return false;
}

NodePtr parse_lifetime(ParseStream& s) {
  if (!peek_any_lifetime(s)) throw s.error("expected lifetime");
  auto lt = make_node(Kind::Lifetime);
  parse_lifetime_parts(s, *lt);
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

namespace {

// A macro's `$vis:vis` arrives as an invisible group holding a visibility, empty when the
// visibility was; it becomes a Visibility holding that Group[none] with the parsed parts.
NodePtr parse_grouped_visibility(ParseStream& s) {
  NestingGuard guard(s);
  const TokenTree& group = *s.peek_tree();
  ParseStream inner = s.enter(group);
  NodePtr parsed = parse_visibility(inner);
  if (!inner.is_empty()) return make_node(Kind::Visibility);  // something else in a group
  NodePtr g = ParseStream::group_node(s.next_tree());
  g->children = std::move(parsed->children);
  auto vis = make_node(Kind::Visibility);
  vis->add(Role::None, std::move(g));
  return vis;
}

}  // namespace

NodePtr parse_visibility(ParseStream& s) {
  if (s.peek_group(Delimiter::None)) return parse_grouped_visibility(s);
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
