// Expressions: assignment, ranges, binary operators by precedence, and the operand of each
// (outer attributes, prefix operators, an atom, postfix operators, casts). Atoms are in
// expr_atom.cpp and expr_control.cpp, postfix operators in expr_postfix.cpp.
//
// Long flat operator chains are parsed by a loop, never by recursion: `a + b + c` is one
// ExprBinary holding every operand of its precedence level, and the levels are kept on an
// explicit stack. Recursion happens only where the syntax nests (groups, blocks, closures,
// right-associative assignment), and every cycle of it passes parse_expr_with or
// parse_block (or the else-if chain of parse_if, or the `let` scrutinee's parse_binary),
// which hold the NestingGuard: one guard per level of nesting. Postfix and prefix chains
// are built by loops too; they deepen the tree, so their length counts against the nesting
// limit (see ChainDepth).
#include <vector>

#include "syntax/expr_detail.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace detail {

namespace {

constexpr const char* kTooDeep =
    "nesting too deep: this input is nested deeper than the parser allows";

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

  void add(const ParseStream& at, int n) {
    if (ctx_.depth + n > kMaxNesting) throw at.error(kTooDeep);
    ctx_.depth += n;
    added_ += n;
  }

 private:
  ParseContext& ctx_;
  int added_ = 0;
};

// --- operators ---------------------------------------------------------------------------

struct BinOp {
  int level = 0;  // 0: no binary operator here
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
  for (const char* op : {"+=", "-=", "*=", "/=", "%=", "^=", "&=", "|="}) {
    if (s.peek_punct(op)) return 2;
  }
  if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) return 1;
  return 0;
}

bool peek_range_op(const ParseStream& s) { return s.peek_punct("..") && !s.peek_punct("..."); }

// `..`, `..=` and the optional end, after an optional start. In statement position a
// block-like end ends the range: `x..{ 1 } / 2` is no division.
NodePtr parse_range_rest(ParseStream& s, NodePtr start, Restrictions r) {
  NodePtr n = make_node(Kind::ExprRange);
  if (start) n->add(Role::Lhs, std::move(start));
  const bool inclusive = s.peek_punct("..=");
  n->add(Role::Op, s.next_tree());
  n->add(Role::Op, s.next_tree());
  if (inclusive) n->add(Role::Op, s.next_tree());
  if (can_begin_expr(s, r.no_struct)) {
    n->add(Role::Rhs, parse_binary(s, Restrictions{r.no_struct, r.stmt}, kOr));
  } else if (inclusive) {
    throw s.error("inclusive range with no end");
  }
  return n;
}

// `-`, `!`, `*`, `&`, `&mut`, `&raw const`, `&raw mut` without their operand; null when no
// prefix operator is next.
NodePtr parse_prefix_op(ParseStream& s) {
  if (s.peek_punct("-") || s.peek_punct("!") || s.peek_punct("*")) {
    NodePtr n = make_node(Kind::ExprUnary);
    n->add(Role::Op, s.next_tree());
    return n;
  }
  if (!s.peek_punct("&")) return nullptr;
  if (s.peek_ident("raw", 1) && (s.peek_ident("const", 2) || s.peek_ident("mut", 2))) {
    NodePtr n = make_node(Kind::ExprRawRef);
    n->add(Role::Op, s.next_tree());
    n->add(Role::Keyword, s.next_tree());
    n->add(Role::Keyword, s.next_tree());
    return n;
  }
  NodePtr n = make_node(Kind::ExprRef);
  n->add(Role::Op, s.next_tree());
  if (s.peek_ident("mut")) n->add(Role::Keyword, s.next_tree());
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
// or closure must not take it either.
void reject_postfix_after_cast(const ParseStream& s) {
  if (s.peek_punct("?")) throw s.error("cast cannot be followed by `?`");
  if (s.peek_group(Delimiter::Bracket)) throw s.error("cast cannot be followed by indexing");
  if (!s.peek_punct(".") || s.peek_punct("..")) return;
  if (s.peek_ident("await", 1)) throw s.error("cast cannot be followed by `.await`");
  if (s.peek_any_ident(1) && (s.peek_group(Delimiter::Parenthesis, 2) || s.peek_punct("::", 2))) {
    throw s.error("cast cannot be followed by a method call");
  }
  throw s.error("cast cannot be followed by a field access");
}

// One operand of the binary operators: attributes, prefix operators, an atom, postfix
// operators, casts. In statement position a block-like atom takes no call, index or cast
// (`-{ 1 }(x)` is `-{ 1 }` and `(x)`); standing first, without prefix, it sets `complete`:
// the statement ends here.
NodePtr parse_operand(ParseStream& s, Restrictions r, bool& complete) {
  // Attributes may stand before the operand and after each prefix operator (`&mut #[a] x`);
  // each group belongs to the expression that follows it.
  struct Prefix {
    Node attrs;
    NodePtr op;
  };
  Node attrs(Kind::Group);
  if (s.peek_punct("#")) parse_outer_attrs(s, attrs);
  ChainDepth chain(s);
  std::vector<Prefix> prefix;
  while (NodePtr op = parse_prefix_op(s)) {
    chain.add(s, 1);
    prefix.push_back(Prefix{std::move(attrs), std::move(op)});
    attrs = Node(Kind::Group);
    if (s.peek_punct("#")) parse_outer_attrs(s, attrs);
  }
  auto apply_prefix = [&](NodePtr e) {
    prepend_attrs(*e, attrs);
    for (auto it = prefix.rbegin(); it != prefix.rend(); ++it) {
      it->op->add(Role::Expr, std::move(e));
      e = std::move(it->op);
      prepend_attrs(*e, it->attrs);
    }
    return e;
  };
  if (!prefix.empty()) r.let_ok = false;
  if (peek_range_op(s)) {  // a range without start (`..`, `..b`, `&..b`) takes all after it
    if (!attrs.children.empty()) {
      throw host::Error("attributes are not allowed on range expressions starting with `..`",
                        attrs.children.front().node->first_span());
    }
    return apply_prefix(parse_range_rest(s, nullptr, r));
  }
  NodePtr e = parse_atom(s, r);
  chain.add(s, count_postfix(s));
  auto ends_here = [&](const Node& x) {
    return r.stmt && (is_block_like(x) || (r.macro_stmt && prefix.empty() && is_braced_macro(x)));
  };
  const bool block_stmt = ends_here(*e);
  e = parse_postfix(s, std::move(e), block_stmt);
  if (block_stmt && ends_here(*e) && prefix.empty()) {
    complete = true;
    prepend_attrs(*e, attrs);
    return e;
  }
  e = apply_prefix(std::move(e));
  while (s.peek_ident("as")) {
    chain.add(s, 1);  // normally counted ahead already; this covers casts the count missed
    NodePtr n = make_node(Kind::ExprCast);
    n->add(Role::Lhs, std::move(e));
    n->add(Role::Keyword, s.next_tree());
    n->add(Role::Type, parse_type_no_plus(s));
    if (s.peek_punct("+") && ends_in_bounds(n->node(Role::Type))) {
      throw s.error("ambiguous `+` in a type");
    }
    e = std::move(n);
  }
  if (e->kind == Kind::ExprCast) reject_postfix_after_cast(s);
  return e;
}

NodePtr parse_binary_impl(ParseStream& s, Restrictions r, int min, bool& complete) {
  NodePtr lhs = parse_operand(s, r, complete);
  if (complete) return lhs;
  r.stmt = r.macro_stmt = false;
  // ExprBinary nodes whose last operand is still being read, loosest level first.
  struct Pending {
    int level;
    NodePtr node;
  };
  std::vector<Pending> stack;
  auto reduce = [&] {
    stack.back().node->add(Role::Rhs, std::move(lhs));
    lhs = std::move(stack.back().node);
    stack.pop_back();
  };
  for (;;) {
    if (lhs->kind == Kind::ExprRange) break;  // `x == ..y`: the range took the rest
    const BinOp op = peek_binop(s);
    if (op.level == 0 || op.level < min) break;
    while (!stack.empty() && stack.back().level > op.level) reduce();
    if (!stack.empty() && stack.back().level == op.level) {
      if (op.level == kCompare) throw s.error("comparison operators cannot be chained");
      stack.back().node->add(Role::Rhs, std::move(lhs));
    } else {
      NodePtr n = make_node(Kind::ExprBinary);
      n->add(Role::Lhs, std::move(lhs));
      stack.push_back(Pending{op.level, std::move(n)});
    }
    for (int i = 0; i < op.len; ++i) stack.back().node->add(Role::Op, s.next_tree());
    bool ignored = false;
    lhs = parse_operand(s, r, ignored);
  }
  while (!stack.empty()) reduce();
  return lhs;
}

}  // namespace

NodePtr parse_binary(ParseStream& s, Restrictions r, int min) {
  NestingGuard guard(s);
  bool complete = false;
  return parse_binary_impl(s, r, min, complete);
}

NodePtr parse_expr_with(ParseStream& s, Restrictions r) {
  NestingGuard guard(s);
  bool complete = false;
  NodePtr lhs = parse_binary_impl(s, r, kOr, complete);
  if (complete) return lhs;
  // A range takes no further range and is no place to assign to: `a..b..c`, `a..b = c`.
  if (lhs->kind == Kind::ExprRange) return lhs;
  if (peek_range_op(s)) return parse_range_rest(s, std::move(lhs), r);
  if (const int len = peek_assign_op(s)) {
    NodePtr n = make_node(Kind::ExprAssign);
    n->add(Role::Lhs, std::move(lhs));
    for (int i = 0; i < len; ++i) n->add(Role::Op, s.next_tree());
    n->add(Role::Rhs, parse_expr_with(s, Restrictions{r.no_struct, false}));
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
      for (const char* kw : {"if", "match", "loop", "while", "for", "unsafe", "const", "async",
                             "move", "return", "break", "continue", "yield", "become", "let",
                             "true", "false"}) {
        if (t->text == kw) return true;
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

void prepend_attrs(Node& into, Node& attrs) {
  if (attrs.children.empty()) return;
  into.children.insert(into.children.begin(), std::make_move_iterator(attrs.children.begin()),
                       std::make_move_iterator(attrs.children.end()));
  attrs.children.clear();
}

NodePtr parse_expr_list(ParseStream& s, const TokenTree& group) {
  s.skip();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  while (!inner.is_empty()) {
    g->add(Role::Expr, parse_expr(inner));
    if (inner.is_empty()) break;
    inner.expect_punct(",", *g);
  }
  s.leave(inner, group.delimiter);
  return g;
}

}  // namespace detail

NodePtr parse_expr(ParseStream& s) { return detail::parse_expr_with(s, detail::Restrictions{}); }

NodePtr parse_expr_no_struct(ParseStream& s) {
  return detail::parse_expr_with(s, detail::Restrictions{true, false});
}

}  // namespace vesk::syntax
