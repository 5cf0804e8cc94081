// Control flow and keyword-led expressions: `if`, `match`, loops and labels, `unsafe`,
// `const` and `async` blocks, `let` conditions, jumps (`return`, `break`, `continue`,
// `yield`, `become`) and closures.
#include "syntax/expr_detail.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"

namespace vesk::syntax::detail {

using host::Delimiter;
using host::TokenTree;

namespace {

void keyword(ParseStream& s, Node& into) { into.add(Role::Keyword, s.next_tree()); }

// The condition of `if` or `while`: no struct literal, `let` allowed in its `&&` chain.
NodePtr parse_condition(ParseStream& s) {
  NodePtr cond = parse_expr_with(s, Restrictions{true, false, true});
  check_let_chain(*cond);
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
void reject_lets(const Node& e, bool under_or) {
  if (e.kind == Kind::ExprLet) {
    throw host::Error(under_or ? "`||` operators are not supported in let chain conditions"
                               : "expected expression, found `let` statement",
                      e.first_span());
  }
  const bool binary = e.kind == Kind::ExprBinary;
  if (!binary && e.kind != Kind::ExprRange && e.kind != Kind::ExprAssign) return;
  const bool is_or = is_lazy_binary(e, '|');
  for (const Child& c : e.children) {
    if (c.node && (c.role == Role::Lhs || (binary && c.role == Role::Rhs))) {
      reject_lets(*c.node, under_or || is_or);
    }
  }
}

// A Block that must follow: the body of `if`, loops, `unsafe`, `const`, `async`.
NodePtr require_block(ParseStream& s) {
  if (!s.peek_group(Delimiter::Brace)) throw s.error("expected `{`");
  return parse_block(s);
}

// ExprIf: `if` Expr(Cond) Block [`else` (Block | ExprIf)(Else)].
NodePtr parse_if(ParseStream& s) {
  NestingGuard guard(s);
  NodePtr n = make_node(Kind::ExprIf);
  keyword(s, *n);
  n->add(Role::Cond, parse_condition(s));
  n->add(Role::Block, require_block(s));
  if (s.peek_ident("else")) {
    keyword(s, *n);
    n->add(Role::Else, s.peek_ident("if") ? parse_if(s) : require_block(s));
  }
  return n;
}

// Arm: Attr* Pat [`if` Expr(Guard)] `=>` Expr. The body is read as in statement position:
// a block-like body ends the arm, and then the `,` is optional (not after a braced macro).
NodePtr parse_arm(ParseStream& s, bool& needs_comma) {
  NodePtr arm = make_node(Kind::Arm);
  parse_outer_attrs(s, *arm);
  arm->add(Role::Pat, parse_pat(s));
  if (s.peek_ident("if")) {
    keyword(s, *arm);
    NodePtr guard = parse_expr_with(s, Restrictions{false, false, true});
    check_let_chain(*guard);
    arm->add(Role::Guard, std::move(guard));
  }
  s.expect_punct("=>", *arm);
  NodePtr body = parse_expr_with(s, Restrictions{false, true});
  needs_comma = !is_block_like(*body);
  arm->add(Role::Expr, std::move(body));
  return arm;
}

// ExprMatch: `match` Expr(Cond) Group[brace] of inner Attr*, Arm (Arm) and `,`.
NodePtr parse_match(ParseStream& s) {
  NodePtr n = make_node(Kind::ExprMatch);
  keyword(s, *n);
  n->add(Role::Cond, parse_expr_with(s, Restrictions{true, false}));
  if (!s.peek_group(Delimiter::Brace)) throw s.error("expected `{`");
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  parse_inner_attrs(inner, *g);
  while (!inner.is_empty()) {
    bool needs_comma = true;
    g->add(Role::Arm, parse_arm(inner, needs_comma));
    if (inner.peek_punct(",")) {
      g->add(Role::None, inner.next_tree());
    } else if (needs_comma && !inner.is_empty()) {
      throw inner.error("expected `,`");
    }
  }
  s.leave(inner, Delimiter::Brace);
  n->add(Role::None, std::move(g));
  return n;
}

// ExprLoop, ExprWhile, ExprForLoop, or a labelled ExprBlock; `label` may be null.
NodePtr parse_loop(ParseStream& s, NodePtr label) {
  NodePtr n;
  auto start = [&](Kind k) {
    n = make_node(k);
    if (label) n->add(Role::Label, std::move(label));
  };
  if (s.peek_ident("loop")) {
    start(Kind::ExprLoop);
    keyword(s, *n);
  } else if (s.peek_ident("while")) {
    start(Kind::ExprWhile);
    keyword(s, *n);
    n->add(Role::Cond, parse_condition(s));
  } else if (s.peek_ident("for")) {
    start(Kind::ExprForLoop);
    keyword(s, *n);
    n->add(Role::Pat, parse_pat(s));
    s.expect_keyword("in", *n);
    n->add(Role::Expr, parse_expr_with(s, Restrictions{true, false}));
  } else if (s.peek_group(Delimiter::Brace)) {
    start(Kind::ExprBlock);
  } else {
    Lookahead look(s);
    look.peek_ident("loop");
    look.peek_ident("while");
    look.peek_ident("for");
    look.peek_punct("{");
    throw look.error();
  }
  n->add(Role::Block, require_block(s));
  return n;
}

// ExprUnsafe / ExprConst / ExprAsync: keyword(s) then a Block.
NodePtr parse_keyword_block(ParseStream& s, Kind kind, int keywords) {
  NodePtr n = make_node(kind);
  for (int i = 0; i < keywords; ++i) keyword(s, *n);
  n->add(Role::Block, require_block(s));
  return n;
}

// ExprReturn, ExprBreak, ExprContinue, ExprYield, ExprBecome: keyword [Lifetime] [Expr].
// The operand is a whole expression of its own, struct literals included (`if return S {}`
// returns the struct); only `break` in a condition stops before a `{`.
NodePtr parse_jump(ParseStream& s, Kind kind, Restrictions r) {
  NodePtr n = make_node(kind);
  keyword(s, *n);
  if ((kind == Kind::ExprBreak || kind == Kind::ExprContinue) && peek_any_lifetime(s)) {
    n->add(Role::Lifetime, parse_lifetime(s));
  } else if (kind == Kind::ExprContinue && s.peek_any_ident()) {
    throw s.error("expected a label, found an identifier");
  }
  const bool value = kind == Kind::ExprBecome ||
                     (kind != Kind::ExprContinue &&
                      can_begin_expr(s, kind == Kind::ExprBreak && r.no_struct));
  if (value) n->add(Role::Expr, parse_expr_with(s, Restrictions{}));
  return n;
}

// ExprLet: `let` Pat `=` Expr, the expression binding tighter than `&&` and `||` so that
// `let` conditions chain: `if let Some(x) = a && x > 0`.
NodePtr parse_let(ParseStream& s, Restrictions r) {
  if (!r.let_ok) throw s.error("expected expression, found `let` statement");
  NodePtr n = make_node(Kind::ExprLet);
  keyword(s, *n);
  n->add(Role::Pat, parse_pat(s));
  if (!s.peek_punct("=") || s.peek_punct("==") || s.peek_punct("=>")) {
    throw s.error("expected `=`");
  }
  n->add(Role::None, s.next_tree());
  n->add(Role::Expr, parse_binary(s, Restrictions{r.no_struct, false}, kCompare));
  return n;
}

bool peek_closure_bar(const ParseStream& s, size_t n) { return s.peek_punct("|", n); }

// ClosureParam: Attr* Pat [`:` Type].
NodePtr parse_closure_param(ParseStream& s) {
  NodePtr p = make_node(Kind::ClosureParam);
  parse_outer_attrs(s, *p);
  p->add(Role::Pat, parse_pat_single(s));
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    p->add(Role::None, s.next_tree());
    p->add(Role::Type, parse_type(s));
  }
  return p;
}

}  // namespace

void check_let_chain(const Node& cond) {
  if (cond.kind == Kind::ExprLet) return;
  if (!is_lazy_binary(cond, '&')) {
    reject_lets(cond, false);
    return;
  }
  for (const Child& c : cond.children) {
    if (c.node && c.node->kind != Kind::ExprLet) reject_lets(*c.node, false);
  }
}

// A label's lifetime is two tokens, or one invisible group when a macro passed it on.
bool peek_label(const ParseStream& s) {
  const size_t colon = s.peek_lifetime() ? 2 : 1;
  return peek_any_lifetime(s) && s.peek_punct(":", colon) && !s.peek_punct("::", colon);
}

NodePtr parse_label(ParseStream& s) {
  NodePtr n = make_node(Kind::Label);
  n->add(Role::Lifetime, parse_lifetime(s));
  n->add(Role::None, s.next_tree());
  return n;
}

// ExprClosure: [`async`] [`move`] (`|` (ClosureParam `,`)* `|` | `||`) [ReturnType] Expr;
// with a return type the body is a block.
NodePtr parse_closure(ParseStream& s, Restrictions r) {
  NodePtr n = make_node(Kind::ExprClosure);
  if (s.peek_ident("async")) keyword(s, *n);
  if (s.peek_ident("move")) keyword(s, *n);
  if (s.peek_punct("||")) {
    n->add(Role::None, s.next_tree());
    n->add(Role::None, s.next_tree());
  } else {
    s.expect_punct("|", *n);
    while (!s.peek_punct("|")) {
      n->add(Role::Param, parse_closure_param(s));
      if (s.peek_punct("|")) break;
      if (!s.peek_punct(",")) {
        Lookahead look(s);
        look.peek_punct(",");
        look.peek_punct("|");
        throw look.error();
      }
      n->add(Role::None, s.next_tree());
    }
    n->add(Role::None, s.next_tree());
  }
  if (s.peek_punct("->")) {
    NodePtr ret = make_node(Kind::ReturnType);
    ret->add(Role::None, s.next_tree());
    ret->add(Role::None, s.next_tree());
    ret->add(Role::Type, parse_type(s));
    n->add(Role::Ret, std::move(ret));
    NodePtr body = make_node(Kind::ExprBlock);
    body->add(Role::Block, require_block(s));
    n->add(Role::Expr, std::move(body));
    return n;
  }
  n->add(Role::Expr, parse_expr_with(s, Restrictions{r.no_struct, false}));
  return n;
}

NodePtr parse_control(ParseStream& s, Restrictions r) {
  if (peek_label(s)) {
    NodePtr label = parse_label(s);
    return parse_loop(s, std::move(label));
  }
  const TokenTree* t = s.peek_tree();
  if (!t->is_ident() || t->raw) return nullptr;
  const std::string& kw = t->text;
  if (kw == "if") return parse_if(s);
  if (kw == "match") return parse_match(s);
  if (kw == "loop" || kw == "while" || kw == "for") return parse_loop(s, nullptr);
  if (kw == "let") return parse_let(s, r);
  if (kw == "return") return parse_jump(s, Kind::ExprReturn, r);
  if (kw == "break") return parse_jump(s, Kind::ExprBreak, r);
  if (kw == "continue") return parse_jump(s, Kind::ExprContinue, r);
  if (kw == "yield") return parse_jump(s, Kind::ExprYield, r);
  if (kw == "become") return parse_jump(s, Kind::ExprBecome, r);
  if (kw == "unsafe" && s.peek_group(Delimiter::Brace, 1)) {
    return parse_keyword_block(s, Kind::ExprUnsafe, 1);
  }
  if (kw == "const" && s.peek_group(Delimiter::Brace, 1)) {
    return parse_keyword_block(s, Kind::ExprConst, 1);
  }
  if (kw == "async") {
    const size_t after = s.peek_ident("move", 1) ? 2 : 1;
    if (s.peek_group(Delimiter::Brace, after)) {
      return parse_keyword_block(s, Kind::ExprAsync, static_cast<int>(after));
    }
    if (peek_closure_bar(s, after)) return parse_closure(s, r);
  }
  if (kw == "move" && peek_closure_bar(s, 1)) return parse_closure(s, r);
  return nullptr;
}

}  // namespace vesk::syntax::detail
