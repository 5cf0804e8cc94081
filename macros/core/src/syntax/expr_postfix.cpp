// Postfix operators: `?`, `.await`, fields and tuple indices, method calls, calls and
// indexing, and the look ahead that counts a postfix chain before it is parsed (so that its
// length counts against the nesting limit from the start; see ChainDepth in expr.cpp).
#include "syntax/expr_parts.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax::detail {

using host::Delimiter;
using host::Str;
using host::TokenTree;

namespace {

// Index after the `>` that closes the `<` at `i` (the end of input when unbalanced).
size_t skip_angles(const ParseStream& s, size_t i) {
  int depth = 0;
  for (;; ++i) {
    const TokenTree* t = s.peek_tree(i);
    if (!t || t->is_punct(';')) return i;
    if (t->is_punct('<')) {
      ++depth;
    } else if (t->is_punct('>') && !(i > 0 && s.peek_punct("->", i - 1))) {
      if (--depth == 0) return i + 1;
    }
  }
}

// Index after the type of a cast starting at `i`: reference and pointer prefixes, then a
// group or a path with generic arguments.
size_t skip_cast_type(const ParseStream& s, size_t i) {
  for (;;) {
    if (s.peek_punct("&", i)) {
      ++i;
      if (s.peek_lifetime(i)) i += 2;
      if (s.peek(keyword::Mut, i)) ++i;
    } else if (s.peek_punct("*", i)) {
      ++i;
      if (s.peek(keyword::Const, i) || s.peek(keyword::Mut, i)) ++i;
    } else {
      break;
    }
  }
  if (s.peek_group(Delimiter::Parenthesis, i) || s.peek_group(Delimiter::Bracket, i)) {
    return i + 1;
  }
  if (s.peek_punct("<", i)) i = skip_angles(s, i);
  for (;;) {
    if (s.peek_punct("::", i)) {
      i += 2;
      if (s.peek_punct("<", i)) i = skip_angles(s, i);
      continue;
    }
    const TokenTree* t = s.peek_tree(i);
    if (!t || !t->is_ident() || t->is_ident(keyword::As)) return i;
    ++i;
    if (s.peek_punct("<", i) && !s.peek_punct("<=", i)) i = skip_angles(s, i);
  }
}

// What a literal after `.` holds: plain decimal digits (`0`, `12`) are one tuple index; the
// lexer hands `x.0.1` over as the float literal `0.1` (two indices) and `x.0. 1` as `0.`
// followed by the index `1`.
enum class IndexLiteral { None, One, Two, TrailingDot };

IndexLiteral classify_index(Str text) {
  size_t dot = SIZE_MAX;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && dot == SIZE_MAX && i > 0) {
      dot = i;
    } else if (text[i] < '0' || text[i] > '9') {
      return IndexLiteral::None;
    }
  }
  if (text.empty()) return IndexLiteral::None;
  if (dot == SIZE_MAX) return IndexLiteral::One;
  return dot + 1 == text.size() ? IndexLiteral::TrailingDot : IndexLiteral::Two;
}

// After `.`: a field, a tuple index (or two), `.await` or a method call.
Node* parse_dot(ParseStream& s, Node* receiver) {
  const TokenTree* dot = s.next_tree();
  const TokenTree* t = s.peek_tree();
  if (t && t->is_ident(keyword::Await)) {
    Node* n = s.make(Kind::ExprAwait);
    n->add(Role::Expr, receiver);
    n->add(Role::None, dot);
    n->add(Role::Keyword, s.next_tree());
    // `.await` is no method: `x.await()` is refused as the compiler refuses it (with
    // arguments it calls what the future gave).
    if (s.peek_group(Delimiter::Parenthesis) && s.peek_tree()->stream.empty()) {
      return s.fail("incorrect use of `await`");
    }
    return n;
  }
  if (t && t->is_literal()) {
    const IndexLiteral index = classify_index(t->text);
    if (index == IndexLiteral::None) {
      Lookahead look(s);
      look.test(t->is_ident(), "identifier");
      look.test(false, "tuple index");
      return look.fail();
    }
    Node* n = s.make(Kind::ExprField);
    n->add(Role::Expr, receiver);
    n->add(Role::None, dot);
    n->add(Role::Member, s.next_tree());
    if (index == IndexLiteral::One) return n;
    Node* outer = s.make(Kind::ExprField);
    outer->add(Role::Expr, n);
    if (index == IndexLiteral::TrailingDot) {
      const TokenTree* second = s.peek_tree();
      if (!second || !second->is_literal() || classify_index(second->text) != IndexLiteral::One) {
        return s.fail("expected tuple index");
      }
      outer->add(Role::Member, s.next_tree());
    }
    return outer;
  }
  const TokenTree* name = s.expect_ident();
  if (!name) return {};
  const bool turbofish = s.peek_punct("::") && s.peek_punct("<", 2);
  if (!turbofish && !s.peek_group(Delimiter::Parenthesis)) {
    Node* n = s.make(Kind::ExprField);
    n->add(Role::Expr, receiver);
    n->add(Role::None, dot);
    n->add(Role::Member, name);
    return n;
  }
  Node* n = s.make(Kind::ExprMethodCall);
  n->add(Role::Expr, receiver);
  n->add(Role::None, dot);
  n->add(Role::Name, name);
  if (turbofish) {
    n->add(Role::None, s.next_tree());
    n->add(Role::None, s.next_tree());
    if (!n->add(Role::Args, parse_generic_args(s))) return {};
    if (!s.peek_group(Delimiter::Parenthesis)) return s.fail("expected `(`");
  }
  if (!n->add(Role::Args, parse_expr_list(s))) return {};
  return n;
}

}  // namespace

// How many tree levels the postfix operators and casts ahead will add (an upper bound:
// the tokens are only looked at, never parsed).
int count_postfix(const ParseStream& s) {
  size_t i = 0;
  int n = 0;
  bool casts = false;
  for (;;) {
    const TokenTree* t = s.peek_tree(i);
    if (!t) break;
    if (t->is_ident(keyword::As)) {
      casts = true;
      ++n;
      i = skip_cast_type(s, i + 1);
      continue;
    }
    if (casts) break;
    if (t->is_punct('?') || t->is_group(Delimiter::Parenthesis) ||
        t->is_group(Delimiter::Bracket)) {
      ++n;
      ++i;
      continue;
    }
    if (!t->is_punct('.') || s.peek_punct("..", i)) break;
    const TokenTree* u = s.peek_tree(i + 1);
    if (!u) break;
    if (u->is_literal()) {
      n += u->text.find('.') != SIZE_MAX ? 2 : 1;
      i += 2;
    } else if (u->is_ident()) {
      ++n;
      i += 2;
      if (s.peek_punct("::", i) && s.peek_punct("<", i + 2)) i = skip_angles(s, i + 2);
      if (s.peek_group(Delimiter::Parenthesis, i)) ++i;  // the method call's arguments
    } else {
      break;
    }
  }
  return n;
}

// Postfix operators after `e`. In statement position a block-like `e` takes only `.` and
// `?`; once one of them applied, the expression is no longer block-like.
Node* parse_postfix(ParseStream& s, Node* e, bool block_stmt) {
  bool applied = false;
  for (;; applied = true) {
    const bool only_dot = block_stmt && !applied;
    if (s.peek_punct("?")) {
      Node* n = s.make(Kind::ExprTry);
      n->add(Role::Expr, e);
      n->add(Role::None, s.next_tree());
      e = n;
    } else if (s.peek_punct(".") && !s.peek_punct("..")) {
      e = parse_dot(s, e);
      if (!e) return {};
    } else if (!only_dot && s.peek_group(Delimiter::Parenthesis)) {
      Node* n = s.make(Kind::ExprCall);
      n->add(Role::Func, e);
      if (!n->add(Role::Args, parse_expr_list(s))) return {};
      e = n;
    } else if (!only_dot && s.peek_group(Delimiter::Bracket)) {
      Delimited brackets(s);
      if (!brackets.node->add(Role::Rhs, parse_expr(brackets.inner))) return {};
      Node* n = s.make(Kind::ExprIndex);
      n->add(Role::Lhs, e);
      n->add(Role::Contents, brackets.close());
      e = n;
    } else {
      return e;
    }
  }
}

}  // namespace vesk::syntax::detail
