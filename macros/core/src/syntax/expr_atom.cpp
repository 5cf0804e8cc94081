// Atoms of expressions: literals, paths, macro invocations, struct literals, parenthesised
// expressions and tuples, arrays, blocks and none-delimited groups. Control flow and
// closures are in expr_control.cpp.
#include "syntax/expr_parts.h"
#include "syntax/parse.h"
#include "syntax/peek.h"
#include "syntax/type_parts.h"

namespace vesk::syntax::detail {

using host::Delimiter;
using host::TokenTree;

namespace {

// Macro: Path `!` token tree (Tokens).
Node* finish_macro(ParseStream& s, Node* path) {
  // Neither `next_tree` call checks what it takes, so callers must first have seen the `!` through
  // `peek_macro_bang`. The arguments stay one unparsed token tree. `is_braced_macro` later finds
  // this Macro child by its kind and reads its Tokens to see whether the call used braces.
  Node* m = s.make(Kind::Macro);
  m->add(Role::Path, path);
  m->add(Role::None, s.next_tree());
  m->add(Role::Tokens, s.next_tree());
  Node* n = s.make(Kind::ExprMacro);
  n->add(Role::None, m);
  return n;
}

// `try!(...)` of crates written in the 2015 edition, where `try` is no keyword yet.
Node* parse_try_macro(ParseStream& s) {
  // The path is built by hand because `parse_atom` gets here only after `is_segment_ident` has
  // turned `try` down.
  Node* segment = s.make(Kind::PathSegment);
  segment->add(Role::Name, s.next_tree());
  Node* path = s.make(Kind::Path);
  path->add(Role::Segment, segment);
  return finish_macro(s, path);
}

// Without the second test the first half of a `::` would pass for the colon.
bool peek_field_colon(const ParseStream& s) { return s.peek_punct(":") && !s.peek_punct("::"); }

// FieldValue: Attr* (Member `:` Expr | Member), the shorthand naming a local of that name.
Node* parse_field_value(ParseStream& s) {
  Node* f = s.make(Kind::FieldValue);
  if (!parse_outer_attrs(s, *f)) return {};
  // A literal member, as in `S { 0: x }`, names no local, so it has no shorthand and the colon is
  // required.
  if (s.peek_literal()) {
    f->add(Role::Member, s.next_tree());
    if (!peek_field_colon(s)) return s.fail("expected `:`");
  } else if (!f->add(Role::Member, s.expect_ident())) {
    return {};
  }
  if (peek_field_colon(s)) {
    f->add(Role::None, s.next_tree());
    if (!f->add(Role::Expr, parse_expr(s))) return {};
  }
  return f;
}

// The braces of a struct literal: fields, then an optional `..` and base expression.
Node* parse_struct_body(ParseStream& s) {
  Delimited group(s);
  while (!group.inner.is_empty()) {
    if (group.inner.peek_punct("..") && !group.inner.peek_punct("..=")) {
      group.node->add(Role::None, group.inner.next_tree());
      group.node->add(Role::None, group.inner.next_tree());
      // The base may be absent: `S { a, .. }` keeps the two dots and adds no Rest child. Either
      // way the loop ends here, so no comma is accepted after the base.
      if (!group.inner.is_empty() && !group.node->add(Role::Rest, parse_expr(group.inner))) {
        return {};
      }
      break;
    }
    if (!group.node->add(Role::Field, parse_field_value(group.inner))) return {};
    if (group.inner.is_empty()) break;
    if (!group.inner.expect_punct(",", *group.node)) return {};
  }
  return group.close();
}

// ExprPath, ExprMacro or ExprStruct, all starting with an optional QSelf and a path.
Node* parse_path_based(ParseStream& s, Restrictions r) {
  Node* qself = nullptr;
  if (s.peek_punct("<") && !(qself = parse_qself(s))) return {};
  Node* path = parse_path(s, PathStyle::Expr);
  if (!path) return {};
  // This comes before the brace test, so `m! { }` is a macro call even where struct literals are
  // barred. A path with a QSelf is never read as a macro.
  if (!qself && peek_macro_bang(s)) return finish_macro(s, path);
  // Under `no_struct` the brace is left in the stream: in `if x { }` the atom is just `x`, and
  // `parse_if` then takes the braces as its body.
  const bool is_struct = !r.no_struct && s.peek_group(Delimiter::Brace);
  Node* n = s.make(is_struct ? Kind::ExprStruct : Kind::ExprPath);
  if (qself) n->add(Role::QSelf, qself);
  n->add(Role::Path, path);
  if (is_struct && !n->add(Role::Contents, parse_struct_body(s))) return {};
  return n;
}

// `()`, `(x)`, `(x,)`, `(x, y)`.
Node* parse_paren(ParseStream& s) {
  Delimited group(s);
  // The kind is settled only once the contents are read. `(x)` runs out right after its first
  // expression and becomes ExprParen; in `(x,)` the comma is still there, so it stays a tuple, as
  // does `()`.
  Kind kind = Kind::ExprTuple;
  if (!group.inner.is_empty()) {
    if (!group.node->add(Role::Expr, parse_expr(group.inner))) return {};
    if (group.inner.is_empty()) {
      kind = Kind::ExprParen;
    } else {
      while (!group.inner.is_empty()) {
        if (!group.inner.expect_punct(",", *group.node)) return {};
        if (group.inner.is_empty()) break;
        if (!group.node->add(Role::Expr, parse_expr(group.inner))) return {};
      }
    }
  }
  Node* n = s.make(kind);
  n->add(Role::Contents, group.close());
  return n;
}

// `[a, b]` or `[x; N]`.
Node* parse_array(ParseStream& s) {
  Delimited group(s);
  Kind kind = Kind::ExprArray;
  while (!group.inner.is_empty()) {
    if (!group.node->add(Role::Expr, parse_expr(group.inner))) return {};
    if (group.inner.is_empty()) break;
    // Commas are kept as children too, so a count of one means that only the first element has
    // been read. In `[a, b; 3]` the count at the `;` is three, and the `,` check rejects it.
    if (kind == Kind::ExprArray && group.node->children.size() == 1 &&
        group.inner.peek_punct(";")) {
      kind = Kind::ExprRepeat;
      group.node->add(Role::None, group.inner.next_tree());
      if (!group.node->add(Role::Rhs, parse_expr(group.inner))) return {};
      break;
    }
    if (!group.inner.expect_punct(",", *group.node)) return {};
  }
  Node* n = s.make(kind);
  n->add(Role::Contents, group.close());
  return n;
}

// A none-delimited group (a macro's `$e:expr` fragment): its contents are one expression.
Node* parse_none_group(ParseStream& s) {
  Delimited fragment(s);
  // The caller's restrictions stop at the group, so a fragment may hold a struct literal even
  // inside an `if` condition. The ExprGroup also keeps the fragment whole as an operand: `$e * 2`
  // with `1 + 2` for `$e` multiplies the sum.
  if (!fragment.node->add(Role::Expr, parse_expr(fragment.inner))) return {};
  Node* n = s.make(Kind::ExprGroup);
  n->add(Role::Contents, fragment.close());
  return n;
}

Node* single_token(ParseStream& s, Kind kind, Role role) {
  Node* n = s.make(kind);
  n->add(role, s.next_tree());
  return n;
}

}  // namespace

Node* parse_atom(ParseStream& s, Restrictions r) {
  const TokenTree* t = s.peek_tree();
  if (!t) return s.fail("expected expression");
  // A null from `parse_control` is ambiguous by itself: with `matched` set it is an error to pass
  // on, otherwise no token was consumed and `t` still describes the next one.
  bool matched = false;
  Node* control = parse_control(s, r, matched);
  if (matched) return control;
  switch (t->kind) {
    case host::TokenKind::Literal:
      return single_token(s, Kind::ExprLit, Role::Lit);
    case host::TokenKind::Group:
      switch (t->delimiter) {
        case Delimiter::Parenthesis: return parse_paren(s);
        case Delimiter::Bracket: return parse_array(s);
        case Delimiter::None: return parse_none_group(s);
        case Delimiter::Brace: {
          Node* n = s.make(Kind::ExprBlock);
          if (!n->add(Role::Block, parse_block(s))) return {};
          return n;
        }
      }
      break;
    case host::TokenKind::Punct:
      // This also catches `||`, the empty parameter list, which `parse_closure` tells apart.
      // Closures led by `async` or `move` were already handled by `parse_control`.
      if (s.peek_punct("|")) return parse_closure(s, r);
      if (s.peek_punct("<") || s.peek_punct("::")) return parse_path_based(s, r);
      break;
    case host::TokenKind::Ident:
      // `true` and `false` arrive as identifiers, yet they yield the same ExprLit as literal
      // tokens.
      if (t->is_ident(keyword::True) || t->is_ident(keyword::False)) {
        return single_token(s, Kind::ExprLit, Role::Lit);
      }
      if (t->is_ident(keyword::Underscore)) return single_token(s, Kind::ExprInfer, Role::Keyword);
      if (is_segment_ident(*t)) return parse_path_based(s, r);
      if (t->is_ident(keyword::Try) && peek_macro_bang(s, 1)) return parse_try_macro(s);
      break;
  }
  return s.fail("expected expression");
}

}  // namespace vesk::syntax::detail
