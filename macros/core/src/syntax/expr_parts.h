// Pieces shared by the expression and statement parsers (expr.cpp, expr_atom.cpp,
// expr_control.cpp, stmt.cpp) that are no public entry point.
#pragma once

#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax::detail {

// What the expression at hand may not be.
struct Restrictions {
  // No struct literal outside a delimited group: the head of `if`, `while`, `match`, `for`.
  bool no_struct = false;
  // Statement position (also a match arm's body): an expression that starts with a
  // block-like expression (`if`, `match`, `loop`, `while`, `for`, a block, `unsafe {}`,
  // `const {}`, a braced macro) ends right after it unless `.` or `?` follows.
  bool stmt = false;
  // A condition of `if` or `while`, or a match guard: `let` may stand here, alone or as an
  // operand of the top-level `&&` chain (checked by check_let_chain once it is read).
  bool let_ok = false;
  // Statement position proper (not a match arm's body): a braced macro invocation standing
  // first ends the statement like a block-like expression.
  bool macro_stmt = false;
};

// How tightly binary operators bind, loosest first. Casts, unary and postfix operators bind
// tighter than all of them; ranges and assignments looser.
enum Precedence : int { kOr = 1, kAnd, kCompare, kBitOr, kBitXor, kBitAnd, kShift, kSum, kProduct };

// A whole expression: assignment, range, binary operators and their operands.
Node* parse_expr_with(ParseStream& s, Restrictions r);
// Binary operators of precedence `min` and tighter, with their operands.
Node* parse_binary(ParseStream& s, Restrictions r, int min);

// How many tree levels the postfix operators and casts ahead of the stream will add (an
// upper bound, from a look at the tokens), and the postfix operators themselves; in
// statement position a block-like `e` (`block_stmt`) takes only `.` and `?` (expr_postfix.cpp).
int count_postfix(const ParseStream& s);
Node* parse_postfix(ParseStream& s, Node* e, bool block_stmt);

// A primary expression: literal, path, group, block, control flow, closure, ... (atoms of
// expr_atom.cpp and expr_control.cpp). Outer attributes have been read by the caller.
Node* parse_atom(ParseStream& s, Restrictions r);
// A control form, or null with `matched` false when none starts here.
Node* parse_control(ParseStream& s, Restrictions r, bool& matched);
Node* parse_closure(ParseStream& s, Restrictions r);

// Whether the next token can begin an expression (the optional operand of `return`,
// `break`, `yield` and of a range's end). A brace does not when `no_struct` holds.
bool can_begin_expr(const ParseStream& s, bool no_struct);

// Rejects (records the error, returns false) a `let` that the condition `cond` holds
// elsewhere than alone or as an operand of its top-level `&&` chain.
bool check_let_chain(const ParseStream& s, const Node& cond);

// Whether `e`, standing at the start of a statement or as a match arm's body, ends it
// without `;` or `,`: `if`, `match`, loops, blocks, `unsafe {}`, `const {}`.
bool is_block_like(const Node& e);
// A macro invocation with braces, `m! { ... }`, which ends a statement it starts.
bool is_braced_macro(const Node& e);

// `'a:` before a loop or block.
bool peek_label(const ParseStream& s);
Node* parse_label(ParseStream& s);

// Moves the children of `attrs` to the front of `into`.
void prepend_attrs(Node& into, Node& attrs);

// A comma-separated list of expressions in the group at the current position (parentheses
// or brackets), as a Group node whose children are Expr (Role::Expr) and `,`.
Node* parse_expr_list(ParseStream& s);

}  // namespace vesk::syntax::detail
