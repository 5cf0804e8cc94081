// Attributes, visibility and lifetimes.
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

bool is_inner_attribute(const Node& attribute) {
  return attribute.kind == Kind::Attribute && attribute.token(Role::Inner) != nullptr;
}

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
