// Atoms of expressions: literals, paths, macro invocations, struct literals, parenthesised
// expressions and tuples, arrays, blocks and none-delimited groups. Control flow and
// closures are in expr_control.cpp.
#include "syntax/peek.h"
#include "syntax/expr_detail.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax::detail {

using host::Delimiter;
using host::TokenTree;

namespace {

// Macro: Path `!` token tree (Tokens).
NodePtr finish_macro(ParseStream& s, NodePtr path) {
  NodePtr m = make_node(Kind::Macro);
  m->add(Role::Path, std::move(path));
  m->add(Role::None, s.next_tree());
  m->add(Role::Tokens, s.next_tree());
  NodePtr n = make_node(Kind::ExprMacro);
  n->add(Role::None, std::move(m));
  return n;
}

// `try!(...)` of crates written in the 2015 edition, where `try` is no keyword yet.
NodePtr parse_try_macro(ParseStream& s) {
  NodePtr segment = make_node(Kind::PathSegment);
  segment->add(Role::Name, s.next_tree());
  NodePtr path = make_node(Kind::Path);
  path->add(Role::Segment, std::move(segment));
  return finish_macro(s, std::move(path));
}

bool peek_field_colon(const ParseStream& s) { return s.peek_punct(":") && !s.peek_punct("::"); }

// FieldValue: Attr* (Member `:` Expr | Member), the shorthand naming a local of that name.
NodePtr parse_field_value(ParseStream& s) {
  NodePtr f = make_node(Kind::FieldValue);
  parse_outer_attrs(s, *f);
  if (s.peek_literal()) {
    f->add(Role::Member, s.next_tree());
    if (!peek_field_colon(s)) throw s.error("expected `:`");
  } else {
    f->add(Role::Member, s.expect_ident());
  }
  if (peek_field_colon(s)) {
    f->add(Role::None, s.next_tree());
    f->add(Role::Expr, parse_expr(s));
  }
  return f;
}

// The braces of a struct literal: fields, then an optional `..` and base expression.
NodePtr parse_struct_body(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  while (!inner.is_empty()) {
    if (inner.peek_punct("..") && !inner.peek_punct("..=")) {
      g->add(Role::None, inner.next_tree());
      g->add(Role::None, inner.next_tree());
      if (!inner.is_empty()) g->add(Role::Rest, parse_expr(inner));
      break;
    }
    g->add(Role::Field, parse_field_value(inner));
    if (inner.is_empty()) break;
    inner.expect_punct(",", *g);
  }
  s.leave(inner, Delimiter::Brace);
  return g;
}

// ExprPath, ExprMacro or ExprStruct, all starting with an optional QSelf and a path.
NodePtr parse_path_based(ParseStream& s, Restrictions r) {
  NodePtr qself;
  if (s.peek_punct("<")) qself = parse_qself(s);
  NodePtr path = parse_path(s, PathStyle::Expr);
  if (!qself && peek_macro_bang(s)) return finish_macro(s, std::move(path));
  const bool is_struct = !r.no_struct && s.peek_group(Delimiter::Brace);
  NodePtr n = make_node(is_struct ? Kind::ExprStruct : Kind::ExprPath);
  if (qself) n->add(Role::QSelf, std::move(qself));
  n->add(Role::Path, std::move(path));
  if (is_struct) n->add(Role::None, parse_struct_body(s));
  return n;
}

// `()`, `(x)`, `(x,)`, `(x, y)`.
NodePtr parse_paren(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  Kind kind = Kind::ExprTuple;
  if (!inner.is_empty()) {
    g->add(Role::Expr, parse_expr(inner));
    if (inner.is_empty()) {
      kind = Kind::ExprParen;
    } else {
      while (!inner.is_empty()) {
        inner.expect_punct(",", *g);
        if (inner.is_empty()) break;
        g->add(Role::Expr, parse_expr(inner));
      }
    }
  }
  s.leave(inner, Delimiter::Parenthesis);
  NodePtr n = make_node(kind);
  n->add(Role::None, std::move(g));
  return n;
}

// `[a, b]` or `[x; N]`.
NodePtr parse_array(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  Kind kind = Kind::ExprArray;
  while (!inner.is_empty()) {
    g->add(Role::Expr, parse_expr(inner));
    if (inner.is_empty()) break;
    if (kind == Kind::ExprArray && g->children.size() == 1 && inner.peek_punct(";")) {
      kind = Kind::ExprRepeat;
      g->add(Role::None, inner.next_tree());
      g->add(Role::Rhs, parse_expr(inner));
      break;
    }
    inner.expect_punct(",", *g);
  }
  s.leave(inner, Delimiter::Bracket);
  NodePtr n = make_node(kind);
  n->add(Role::None, std::move(g));
  return n;
}

// A none-delimited group (a macro's `$e:expr` fragment): its contents are one expression.
NodePtr parse_none_group(ParseStream& s) {
  NodePtr g =
      s.parse_group([](ParseStream& inner, Node& g) { g.add(Role::Expr, parse_expr(inner)); });
  NodePtr n = make_node(Kind::ExprGroup);
  n->add(Role::None, std::move(g));
  return n;
}

NodePtr single_token(ParseStream& s, Kind kind, Role role) {
  NodePtr n = make_node(kind);
  n->add(role, s.next_tree());
  return n;
}

}  // namespace

NodePtr parse_atom(ParseStream& s, Restrictions r) {
  const TokenTree* t = s.peek_tree();
  if (!t) throw s.error("expected expression");
  if (NodePtr control = parse_control(s, r)) return control;
  switch (t->kind) {
    case host::TokenKind::Literal:
      return single_token(s, Kind::ExprLit, Role::Lit);
    case host::TokenKind::Group:
      switch (t->delimiter) {
        case Delimiter::Parenthesis: return parse_paren(s);
        case Delimiter::Bracket: return parse_array(s);
        case Delimiter::None: return parse_none_group(s);
        case Delimiter::Brace: {
          NodePtr n = make_node(Kind::ExprBlock);
          n->add(Role::Block, parse_block(s));
          return n;
        }
      }
      break;
    case host::TokenKind::Punct:
      if (s.peek_punct("|")) return parse_closure(s, r);
      if (s.peek_punct("<") || s.peek_punct("::")) return parse_path_based(s, r);
      break;
    case host::TokenKind::Ident:
      if (!t->raw && (t->text == "true" || t->text == "false")) {
        return single_token(s, Kind::ExprLit, Role::Lit);
      }
      if (t->is_ident("_")) return single_token(s, Kind::ExprInfer, Role::Keyword);
      if (is_segment_ident(*t)) return parse_path_based(s, r);
      if (t->is_ident("try") && peek_macro_bang(s, 1)) return parse_try_macro(s);
      break;
  }
  throw s.error("expected expression");
}

}  // namespace vesk::syntax::detail
