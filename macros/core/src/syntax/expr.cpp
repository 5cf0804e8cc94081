// Expressions: assignment, ranges, binary operators by precedence, and the operand of each
// (outer attributes, prefix operators, an atom, postfix operators, casts). Atoms are in
// expr_atom.cpp and expr_control.cpp, postfix operators in expr_postfix.cpp.
//
// Long flat operator chains are parsed by a loop, never by recursion: `a + b + c` is one
// ExprBinary holding every operand of its precedence, and the precedences are kept on an
// explicit stack. Recursion happens only where the syntax nests (groups, blocks, closures,
// right-associative assignment), and every cycle of it passes parse_expr_with or
// parse_block (or the else-if chain of parse_if, or the `let` scrutinee's parse_binary),
// which hold the NestingGuard: one guard per level of nesting. Postfix and prefix chains
// are built by loops too; they deepen the tree, so their length counts against the nesting
// limit (see ChainDepth).
#include "host/vec.h"
#include "syntax/expr_parts.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace detail {

namespace {

// Counts operators that a loop nests around an operand (`-`, `&`, `.f()`, `?`, `as T`)
// against the nesting limit, for as long as the operand is being parsed. Postfix operators
// are counted before any of their arguments is parsed: in `x.f(ARG).g().h()` the argument
// ends up below every later call, so its own nesting must start from there.
class ChainDepth {
 public:
  explicit ChainDepth(const ParseStream& s) : ctx_(s.context()) {}
  ~ChainDepth() { ctx_.depth -= added_; }
  ChainDepth(const ChainDepth&) = delete;
  ChainDepth& operator=(const ChainDepth&) = delete;

  bool add(const ParseStream& at, int n) {
    if (ctx_.depth + n > kMaxNesting) return refuse_nesting(at);
    ctx_.depth += n;
    added_ += n;
    return true;
  }

 private:
  ParseContext& ctx_;
  int added_ = 0;
};

// --- operators ---------------------------------------------------------------------------

struct BinOp {
  int precedence = 0;  // 0: no binary operator here
  int len = 0;    // punctuation tokens
};

BinOp peek_binop(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_punct()) return {};
  if (s.peek_punct("<<=") || s.peek_punct(">>=")) return {};
  if (s.peek_punct("<<") || s.peek_punct(">>")) return {kShift, 2};
  if (s.peek_punct("&&")) return {kAnd, 2};
  if (s.peek_punct("||")) return {kOr, 2};
  if (s.peek_punct("==") || s.peek_punct("!=") || s.peek_punct("<=") || s.peek_punct(">=")) {
    return {kCompare, 2};
  }
  // Compound assignments (`+=`, `&=`, ...), `->` and the obsolete `<-` are no binary
  // operators.
  if (s.peek_punct("->") || s.peek_punct("<-")) return {};
  if (t->spacing == host::Spacing::Joint && s.peek_punct("=", 1)) return {};
  switch (t->ch) {
    case '<': case '>': return {kCompare, 1};
    case '|': return {kBitOr, 1};
    case '^': return {kBitXor, 1};
    case '&': return {kBitAnd, 1};
    case '+': case '-': return {kSum, 1};
    case '*': case '/': case '%': return {kProduct, 1};
    default: return {};
  }
}

// The length of an assignment operator at the current position, 0 when there is none.
int peek_assign_op(const ParseStream& s) {
  if (s.peek_punct("<<=") || s.peek_punct(">>=")) return 3;
  static constexpr host::Str kCompound[] = {"+=", "-=", "*=", "/=", "%=", "^=", "&=", "|="};
  for (const host::Str op : kCompound) {
    if (s.peek_punct(op)) return 2;
  }
  if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) return 1;
  return 0;
}

bool peek_range_op(const ParseStream& s) { return s.peek_punct("..") && !s.peek_punct("..."); }

// `..`, `..=` and the optional end, after an optional start. In statement position a
// block-like end ends the range: `x..{ 1 } / 2` is no division.
Node* parse_range_rest(ParseStream& s, Node* start, Restrictions r) {
  Node* n = s.make(Kind::ExprRange);
  if (start) n->add(Role::Lhs, start);
  const bool inclusive = s.peek_punct("..=");
  n->add(Role::Op, s.next_tree());
  n->add(Role::Op, s.next_tree());
  if (inclusive) n->add(Role::Op, s.next_tree());
  if (can_begin_expr(s, r.no_struct)) {
    if (!n->add(Role::Rhs, parse_binary(s, Restrictions{r.no_struct, r.stmt}, kOr))) return {};
  } else if (inclusive) {
    return s.fail("inclusive range with no end");
  }
  return n;
}

// `-`, `!`, `*`, `&`, `&mut`, `&raw const`, `&raw mut` without their operand; null when no
// prefix operator is next.
Node* parse_prefix_op(ParseStream& s) {
  if (s.peek_punct("-") || s.peek_punct("!") || s.peek_punct("*")) {
    Node* n = s.make(Kind::ExprUnary);
    n->add(Role::Op, s.next_tree());
    return n;
  }
  if (!s.peek_punct("&")) return nullptr;
  if (s.peek(keyword::Raw, 1) && (s.peek(keyword::Const, 2) || s.peek(keyword::Mut, 2))) {
    Node* n = s.make(Kind::ExprRawRef);
    n->add(Role::Op, s.next_tree());
    n->add(Role::Keyword, s.next_tree());
    n->add(Role::Keyword, s.next_tree());
    return n;
  }
  Node* n = s.make(Kind::ExprRef);
  n->add(Role::Op, s.next_tree());
  if (s.peek(keyword::Mut)) n->add(Role::Keyword, s.next_tree());
  return n;
}

// Whether a cast target ends in a bound list (`&dyn A`, `*const dyn A`, `impl A`), after which
// a `+` could add a bound as well as an operand.
bool ends_in_bounds(const Node* ty) {
  while (ty && (ty->kind == Kind::TypeReference || ty->kind == Kind::TypePtr)) {
    ty = ty->node(Role::Type);
  }
  return ty && (ty->kind == Kind::TypeTraitObject || ty->kind == Kind::TypeImplTrait);
}

// A cast takes no postfix operator (`x as u8.0` would read two ways); an enclosing `return`
// or closure must not take it either. Returns false with the error when one follows.
bool reject_postfix_after_cast(const ParseStream& s) {
  if (s.peek_punct("?")) return s.fail("cast cannot be followed by `?`");
  if (s.peek_group(Delimiter::Bracket)) return s.fail("cast cannot be followed by indexing");
  if (!s.peek_punct(".") || s.peek_punct("..")) return true;
  if (s.peek(keyword::Await, 1)) return s.fail("cast cannot be followed by `.await`");
  if (s.peek_any_ident(1) && (s.peek_group(Delimiter::Parenthesis, 2) || s.peek_punct("::", 2))) {
    return s.fail("cast cannot be followed by a method call");
  }
  return s.fail("cast cannot be followed by a field access");
}

// One operand of the binary operators: attributes, prefix operators, an atom, postfix
// operators, casts. In statement position a block-like atom takes no call, index or cast
// (`-{ 1 }(x)` is `-{ 1 }` and `(x)`); standing first, without prefix, it sets `complete`:
// the statement ends here.
Node* parse_operand(ParseStream& s, Restrictions r, bool& complete) {
  // Attributes may stand before the operand and after each prefix operator (`&mut #[a] x`);
  // each group belongs to the expression that follows it.
  struct Prefix {
    Node* attrs;
    Node* op;
  };
  Node* attrs = s.make(Kind::Group);
  if (s.peek_punct("#") && !parse_outer_attrs(s, *attrs)) return {};
  ChainDepth chain(s);
  host::Vec<Prefix> prefix(s.arena());
  while (Node* op = parse_prefix_op(s)) {
    if (!chain.add(s, 1)) return {};
    prefix.push_back(Prefix{attrs, op});
    attrs = s.make(Kind::Group);
    if (s.peek_punct("#") && !parse_outer_attrs(s, *attrs)) return {};
  }
  auto apply_prefix = [&](Node* e) {
    prepend_attrs(*e, *attrs);
    for (size_t i = prefix.size(); i-- > 0;) {
      prefix[i].op->add(Role::Expr, e);
      e = prefix[i].op;
      prepend_attrs(*e, *prefix[i].attrs);
    }
    return e;
  };
  if (!prefix.empty()) r.let_ok = false;
  if (peek_range_op(s)) {  // a range without start (`..`, `..b`, `&..b`) takes all after it
    if (!attrs->children.empty()) {
      return s.fail_with(host::Error(
          s.arena(), "attributes are not allowed on range expressions starting with `..`",
          attrs->children.front().node->first_span()));
    }
    Node* range = parse_range_rest(s, nullptr, r);
    return range ? apply_prefix(range) : nullptr;
  }
  Node* e = parse_atom(s, r);
  if (!e) return {};
  if (!chain.add(s, count_postfix(s))) return {};
  auto ends_here = [&](const Node& x) {
    return r.stmt && (is_block_like(x) || (r.macro_stmt && prefix.empty() && is_braced_macro(x)));
  };
  const bool block_stmt = ends_here(*e);
  e = parse_postfix(s, e, block_stmt);
  if (!e) return {};
  if (block_stmt && ends_here(*e) && prefix.empty()) {
    complete = true;
    prepend_attrs(*e, *attrs);
    return e;
  }
  e = apply_prefix(e);
  while (s.peek(keyword::As)) {
    if (!chain.add(s, 1)) return {};  // normally counted ahead already; this covers casts the count missed
    Node* n = s.make(Kind::ExprCast);
    n->add(Role::Lhs, e);
    n->add(Role::Keyword, s.next_tree());
    if (!n->add(Role::Type, parse_type_no_plus(s))) return {};
    if (s.peek_punct("+") && ends_in_bounds(n->node(Role::Type))) {
      return s.fail("ambiguous `+` in a type");
    }
    e = n;
  }
  if (e->kind == Kind::ExprCast && !reject_postfix_after_cast(s)) return {};
  return e;
}

Node* parse_binary_impl(ParseStream& s, Restrictions r, int min, bool& complete) {
  Node* lhs = parse_operand(s, r, complete);
  if (!lhs) return {};
  if (complete) return lhs;
  r.stmt = r.macro_stmt = false;
  // ExprBinary nodes whose last operand is still being read, loosest first.
  struct Pending {
    int precedence;
    Node* node;
  };
  host::Vec<Pending> stack(s.arena());
  auto reduce = [&] {
    stack.back().node->add(Role::Rhs, lhs);
    lhs = stack.back().node;
    stack.pop_back();
  };
  for (;;) {
    if (lhs->kind == Kind::ExprRange) break;  // `x == ..y`: the range took the rest
    const BinOp op = peek_binop(s);
    if (op.precedence == 0 || op.precedence < min) break;
    while (!stack.empty() && stack.back().precedence > op.precedence) reduce();
    if (!stack.empty() && stack.back().precedence == op.precedence) {
      if (op.precedence == kCompare) return s.fail("comparison operators cannot be chained");
      stack.back().node->add(Role::Rhs, lhs);
    } else {
      Node* n = s.make(Kind::ExprBinary);
      n->add(Role::Lhs, lhs);
      stack.push_back(Pending{op.precedence, n});
    }
    for (int i = 0; i < op.len; ++i) stack.back().node->add(Role::Op, s.next_tree());
    bool ignored = false;
    lhs = parse_operand(s, r, ignored);
    if (!lhs) return {};
  }
  while (!stack.empty()) reduce();
  return lhs;
}

}  // namespace

Node* parse_binary(ParseStream& s, Restrictions r, int min) {
  NestingGuard guard(s);
  if (!guard) return {};
  bool complete = false;
  return parse_binary_impl(s, r, min, complete);
}

Node* parse_expr_with(ParseStream& s, Restrictions r) {
  NestingGuard guard(s);
  if (!guard) return {};
  bool complete = false;
  Node* lhs = parse_binary_impl(s, r, kOr, complete);
  if (!lhs) return {};
  if (complete) return lhs;
  // A range takes no further range and is no place to assign to: `a..b..c`, `a..b = c`.
  if (lhs->kind == Kind::ExprRange) return lhs;
  if (peek_range_op(s)) return parse_range_rest(s, lhs, r);
  if (const int len = peek_assign_op(s)) {
    Node* n = s.make(Kind::ExprAssign);
    n->add(Role::Lhs, lhs);
    for (int i = 0; i < len; ++i) n->add(Role::Op, s.next_tree());
    if (!n->add(Role::Rhs, parse_expr_with(s, Restrictions{r.no_struct, false}))) return {};
    return n;
  }
  return lhs;
}

bool can_begin_expr(const ParseStream& s, bool no_struct) {
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  switch (t->kind) {
    case host::TokenKind::Literal: return true;
    case host::TokenKind::Group: return !(no_struct && t->delimiter == Delimiter::Brace);
    case host::TokenKind::Ident:
      // `_` stands as an expression (`_ = f()`), but does not begin an optional operand:
      // `return _` is `return` followed by `_`.
      if (t->raw || is_segment_ident(*t)) return true;
      static constexpr Word kStarters[] = {
          keyword::If,     keyword::Match,  keyword::Loop,     keyword::While,
          keyword::For,    keyword::Unsafe, keyword::Const,    keyword::Async,
          keyword::Move,   keyword::Return, keyword::Break,    keyword::Continue,
          keyword::Yield,  keyword::Become, keyword::Let,      keyword::True,
          keyword::False};
      for (const Word kw : kStarters) {
        if (t->text == kw.text()) return true;
      }
      return false;
    case host::TokenKind::Punct:
      // `!=`, `-=`, `<=`, `->`, `<-`, ... are operators of their own, beginning nothing.
      if (t->spacing == host::Spacing::Joint && (s.peek_punct("=", 1) || s.peek_punct("->") ||
                                                 s.peek_punct("<-"))) {
        return s.peek_punct("..=");
      }
      switch (t->ch) {
        case '-': case '!': case '*': case '&': case '|': case '<': case '#': case '\'':
          return true;
        case '.': return s.peek_punct("..");
        case ':': return s.peek_punct("::");
        default: return false;
      }
  }
  return false;
}

bool is_block_like(const Node& e) {
  switch (e.kind) {
    case Kind::ExprBlock: case Kind::ExprUnsafe: case Kind::ExprConst: case Kind::ExprIf:
    case Kind::ExprMatch: case Kind::ExprLoop: case Kind::ExprWhile: case Kind::ExprForLoop:
      return true;
    default:
      return false;
  }
}

bool is_braced_macro(const Node& e) {
  if (e.kind != Kind::ExprMacro) return false;
  for (const Child& c : e.children) {
    if (c.is_node() && c.node->kind == Kind::Macro) {
      const TokenTree* args = c.node->token(Role::Tokens);
      return args && args->is_group(Delimiter::Brace);
    }
  }
  return false;
}

void prepend_attrs(Node& into, Node& attrs) { into.children.take_front(attrs.children); }

Node* parse_expr_list(ParseStream& s) {
  Delimited group(s);
  while (!group.inner.is_empty()) {
    if (!group.node->add(Role::Expr, parse_expr(group.inner))) return {};
    if (group.inner.is_empty()) break;
    if (!group.inner.expect_punct(",", *group.node)) return {};
  }
  return group.close();
}

}  // namespace detail

Node* parse_expr(ParseStream& s) { return detail::parse_expr_with(s, detail::Restrictions{}); }

Node* parse_expr_no_struct(ParseStream& s) {
  return detail::parse_expr_with(s, detail::Restrictions{true, false});
}

}  // namespace vesk::syntax
