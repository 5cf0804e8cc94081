// Control flow and keyword-led expressions: `if`, `match`, loops and labels, `unsafe`,
// `const` and `async` blocks, `let` conditions, jumps (`return`, `break`, `continue`,
// `yield`, `become`) and closures.
#include "syntax/expr_parts.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"

namespace vesk::syntax::detail {

using host::Delimiter;
using host::Str;
using host::TokenTree;

namespace {

void keyword(ParseStream& s, Node& into) { into.add(Role::Keyword, s.next_tree()); }

// The condition of `if` or `while`: no struct literal, `let` allowed in its `&&` chain.
Node* parse_condition(ParseStream& s) {
  Node* cond = parse_expr_with(s, Restrictions{true, false, true});
  if (!cond || !check_let_chain(s, *cond)) return {};
  return cond;
}

// Whether `e` is an ExprBinary of the operator `op` (`&&` or `||`).
bool is_lazy_binary(const Node& e, char op) {
  if (e.kind != Kind::ExprBinary) return false;
  const host::TokenTree* first = e.token(Role::Op);
  return first && first->is_joint_punct(op);
}

// Rejects every `let` among the operands of `e` (binary, range and assignment operands that
// the same condition parse produced; anything nested deeper never took a `let`).
bool reject_lets(const ParseStream& s, const Node& e, bool under_or) {
  if (e.kind == Kind::ExprLet) {
    return s.fail_with(host::Error(s.arena(),
                                   under_or ? "`||` operators are not supported in let chain conditions"
                                            : "expected expression, found `let` statement",
                                   e.first_span()));
  }
  const bool binary = e.kind == Kind::ExprBinary;
  if (!binary && e.kind != Kind::ExprRange && e.kind != Kind::ExprAssign) return true;
  const bool is_or = is_lazy_binary(e, '|');
  for (const Child& c : e.children) {
    if (c.node && (c.role == Role::Lhs || (binary && c.role == Role::Rhs)) &&
        !reject_lets(s, *c.node, under_or || is_or)) {
      return {};
    }
  }
  return true;
}

// A Block that must follow: the body of `if`, loops, `unsafe`, `const`, `async`.
Node* require_block(ParseStream& s) {
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  return parse_block(s);
}

// ExprIf: `if` Expr(Cond) Block [`else` (Block | ExprIf)(Else)].
Node* parse_if(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* n = s.make(Kind::ExprIf);
  keyword(s, *n);
  if (!n->add(Role::Cond, parse_condition(s))) return {};
  if (!n->add(Role::Block, require_block(s))) return {};
  if (s.peek(keyword::Else)) {
    keyword(s, *n);
    if (!n->add(Role::Else, s.peek(keyword::If) ? parse_if(s) : require_block(s))) return {};
  }
  return n;
}

// Arm: Attr* Pat [`if` Expr(Guard)] `=>` Expr. The body is read as in statement position:
// a block-like body ends the arm, and then the `,` is optional (not after a braced macro).
Node* parse_arm(ParseStream& s, bool& needs_comma) {
  Node* arm = s.make(Kind::Arm);
  if (!parse_outer_attrs(s, *arm)) return {};
  if (!arm->add(Role::Pat, parse_pat(s))) return {};
  if (s.peek(keyword::If)) {
    keyword(s, *arm);
    Node* guard = parse_expr_with(s, Restrictions{false, false, true});
    if (!guard || !check_let_chain(s, *guard)) return {};
    arm->add(Role::Guard, guard);
  }
  if (!s.expect_punct("=>", *arm)) return {};
  Node* body = parse_expr_with(s, Restrictions{false, true});
  if (!body) return {};
  needs_comma = !is_block_like(*body);
  arm->add(Role::Expr, body);
  return arm;
}

// ExprMatch: `match` Expr(Cond) Group[brace] of inner Attr*, Arm (Arm) and `,`.
Node* parse_match(ParseStream& s) {
  Node* n = s.make(Kind::ExprMatch);
  keyword(s, *n);
  if (!n->add(Role::Cond, parse_expr_with(s, Restrictions{true, false}))) return {};
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  Delimited braces(s);
  if (!parse_inner_attrs(braces.inner, *braces.node)) return {};
  while (!braces.inner.is_empty()) {
    bool needs_comma = true;
    if (!braces.node->add(Role::Arm, parse_arm(braces.inner, needs_comma))) return {};
    if (braces.inner.peek_punct(",")) {
      braces.node->add(Role::None, braces.inner.next_tree());
    } else if (needs_comma && !braces.inner.is_empty()) {
      return braces.inner.fail("expected `,`");
    }
  }
  n->add(Role::Contents, braces.close());
  return n;
}

// ExprLoop, ExprWhile, ExprForLoop, or a labelled ExprBlock; `label` may be null.
Node* parse_loop(ParseStream& s, Node* label) {
  Node* n = nullptr;
  auto start = [&](Kind k) {
    n = s.make(k);
    if (label) n->add(Role::Label, label);
  };
  if (s.peek(keyword::Loop)) {
    start(Kind::ExprLoop);
    keyword(s, *n);
  } else if (s.peek(keyword::While)) {
    start(Kind::ExprWhile);
    keyword(s, *n);
    if (!n->add(Role::Cond, parse_condition(s))) return {};
  } else if (s.peek(keyword::For)) {
    start(Kind::ExprForLoop);
    keyword(s, *n);
    if (!n->add(Role::Pat, parse_pat(s))) return {};
    if (!s.expect(keyword::In, *n)) return {};
    if (!n->add(Role::Expr, parse_expr_with(s, Restrictions{true, false}))) return {};
  } else if (s.peek_group(Delimiter::Brace)) {
    start(Kind::ExprBlock);
  } else {
    Lookahead look(s);
    look.peek(keyword::Loop);
    look.peek(keyword::While);
    look.peek(keyword::For);
    look.peek_punct("{");
    return look.fail();
  }
  if (!n->add(Role::Block, require_block(s))) return {};
  return n;
}

// ExprUnsafe / ExprConst / ExprAsync: keyword(s) then a Block.
Node* parse_keyword_block(ParseStream& s, Kind kind, int keywords) {
  Node* n = s.make(kind);
  for (int i = 0; i < keywords; ++i) keyword(s, *n);
  if (!n->add(Role::Block, require_block(s))) return {};
  return n;
}

// ExprReturn, ExprBreak, ExprContinue, ExprYield, ExprBecome: keyword [Lifetime] [Expr].
// The operand is a whole expression of its own, struct literals included (`if return S {}`
// returns the struct); only `break` in a condition stops before a `{`.
Node* parse_jump(ParseStream& s, Kind kind, Restrictions r) {
  Node* n = s.make(kind);
  keyword(s, *n);
  if ((kind == Kind::ExprBreak || kind == Kind::ExprContinue) && peek_any_lifetime(s)) {
    if (!n->add(Role::Lifetime, parse_lifetime(s))) return {};
  } else if (kind == Kind::ExprContinue && s.peek_any_ident()) {
    return s.fail("expected a label, found an identifier");
  }
  const bool value = kind == Kind::ExprBecome ||
                     (kind != Kind::ExprContinue &&
                      can_begin_expr(s, kind == Kind::ExprBreak && r.no_struct));
  if (value && !n->add(Role::Expr, parse_expr_with(s, Restrictions{}))) return {};
  return n;
}

// ExprLet: `let` Pat `=` Expr, the expression binding tighter than `&&` and `||` so that
// `let` conditions chain: `if let Some(x) = a && x > 0`.
Node* parse_let(ParseStream& s, Restrictions r) {
  if (!r.let_ok) return s.fail("expected expression, found `let` statement");
  Node* n = s.make(Kind::ExprLet);
  keyword(s, *n);
  if (!n->add(Role::Pat, parse_pat(s))) return {};
  if (!s.peek_punct("=") || s.peek_punct("==") || s.peek_punct("=>")) {
    return s.fail("expected `=`");
  }
  n->add(Role::None, s.next_tree());
  if (!n->add(Role::Expr, parse_binary(s, Restrictions{r.no_struct, false}, kCompare))) return {};
  return n;
}

bool peek_closure_bar(const ParseStream& s, size_t n) { return s.peek_punct("|", n); }

// ClosureParam: Attr* Pat [`:` Type].
Node* parse_closure_param(ParseStream& s) {
  Node* p = s.make(Kind::ClosureParam);
  if (!parse_outer_attrs(s, *p)) return {};
  if (!p->add(Role::Pat, parse_pat_single(s))) return {};
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    p->add(Role::None, s.next_tree());
    if (!p->add(Role::Type, parse_type(s))) return {};
  }
  return p;
}

}  // namespace

bool check_let_chain(const ParseStream& s, const Node& cond) {
  if (cond.kind == Kind::ExprLet) return true;
  if (!is_lazy_binary(cond, '&')) return reject_lets(s, cond, false);
  for (const Child& c : cond.children) {
    if (c.node && c.node->kind != Kind::ExprLet && !reject_lets(s, *c.node, false)) return {};
  }
  return true;
}

// A label's lifetime is two tokens, or one invisible group when a macro passed it on.
bool peek_label(const ParseStream& s) {
  const size_t colon = s.peek_lifetime() ? 2 : 1;
  return peek_any_lifetime(s) && s.peek_punct(":", colon) && !s.peek_punct("::", colon);
}

Node* parse_label(ParseStream& s) {
  Node* n = s.make(Kind::Label);
  if (!n->add(Role::Lifetime, parse_lifetime(s))) return {};
  n->add(Role::None, s.next_tree());
  return n;
}

// ExprClosure: [`async`] [`move`] (`|` (ClosureParam `,`)* `|` | `||`) [ReturnType] Expr;
// with a return type the body is a block.
Node* parse_closure(ParseStream& s, Restrictions r) {
  Node* n = s.make(Kind::ExprClosure);
  if (s.peek(keyword::Async)) keyword(s, *n);
  if (s.peek(keyword::Move)) keyword(s, *n);
  if (s.peek_punct("||")) {
    n->add(Role::None, s.next_tree());
    n->add(Role::None, s.next_tree());
  } else {
    if (!s.expect_punct("|", *n)) return {};
    while (!s.peek_punct("|")) {
      if (!n->add(Role::Param, parse_closure_param(s))) return {};
      if (s.peek_punct("|")) break;
      if (!s.peek_punct(",")) {
        Lookahead look(s);
        look.peek_punct(",");
        look.peek_punct("|");
        return look.fail();
      }
      n->add(Role::None, s.next_tree());
    }
    n->add(Role::None, s.next_tree());
  }
  if (s.peek_punct("->")) {
    Node* ret = s.make(Kind::ReturnType);
    ret->add(Role::None, s.next_tree());
    ret->add(Role::None, s.next_tree());
    if (!ret->add(Role::Type, parse_type(s))) return {};
    n->add(Role::Ret, ret);
    Node* body = s.make(Kind::ExprBlock);
    if (!body->add(Role::Block, require_block(s))) return {};
    n->add(Role::Expr, body);
    return n;
  }
  if (!n->add(Role::Expr, parse_expr_with(s, Restrictions{r.no_struct, false}))) return {};
  return n;
}

Node* parse_control(ParseStream& s, Restrictions r, bool& matched) {
  matched = true;
  if (peek_label(s)) {
    Node* label = parse_label(s);
    return label ? parse_loop(s, label) : nullptr;
  }
  const TokenTree* t = s.peek_tree();
  if (t->is_ident() && !t->raw) {
    const Str kw = t->text;
    if (kw == keyword::If) return parse_if(s);
    if (kw == keyword::Match) return parse_match(s);
    if (kw == keyword::Loop || kw == keyword::While || kw == keyword::For) {
      return parse_loop(s, nullptr);
    }
    if (kw == keyword::Let) return parse_let(s, r);
    if (kw == keyword::Return) return parse_jump(s, Kind::ExprReturn, r);
    if (kw == keyword::Break) return parse_jump(s, Kind::ExprBreak, r);
    if (kw == keyword::Continue) return parse_jump(s, Kind::ExprContinue, r);
    if (kw == keyword::Yield) return parse_jump(s, Kind::ExprYield, r);
    if (kw == keyword::Become) return parse_jump(s, Kind::ExprBecome, r);
    if (kw == keyword::Unsafe && s.peek_group(Delimiter::Brace, 1)) {
      return parse_keyword_block(s, Kind::ExprUnsafe, 1);
    }
    if (kw == keyword::Const && s.peek_group(Delimiter::Brace, 1)) {
      return parse_keyword_block(s, Kind::ExprConst, 1);
    }
    if (kw == keyword::Async) {
      const size_t after = s.peek(keyword::Move, 1) ? 2 : 1;
      if (s.peek_group(Delimiter::Brace, after)) {
        return parse_keyword_block(s, Kind::ExprAsync, static_cast<int>(after));
      }
      if (peek_closure_bar(s, after)) return parse_closure(s, r);
    }
    if (kw == keyword::Move && peek_closure_bar(s, 1)) return parse_closure(s, r);
  }
  matched = false;
  return nullptr;
}

}  // namespace vesk::syntax::detail
