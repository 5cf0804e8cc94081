// The parser of the served language: one entry point per syntax category. Every function
// starts at the stream's current position and consumes what it parses; when the input does
// not parse it records the error in the parse context (at the offending token, following
// ParseStream's error rules) and returns null, or false. Nesting is bounded by
// NestingGuard, so no input can exhaust the stack.
//
// Where the nodes' children are and which roles they carry is documented at each kind in
// node_kinds.def; the files that parse each category (path.cpp, ty.cpp, pat.cpp, expr.cpp,
// ...) hold the details.
#pragma once

#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

// --- lifetimes (lifetime.cpp) ----------------------------------------------------------
// A lifetime: `'a`, or a macro's `$l:lifetime` fragment, which arrives in an invisible group
// (the Lifetime node then holds that Group[none], which holds `'` and the Name).
Node* parse_lifetime(ParseStream& s);
// Whether the n-th tree ahead starts a lifetime that parse_lifetime accepts; unlike
// ParseStream::peek_lifetime it sees the invisible group of a fragment (one tree, not two).
bool peek_any_lifetime(const ParseStream& s, size_t n = 0);

// --- attributes (attributes.cpp) --------------------------------------------------------
// Appends `#[...]` attributes (Role::Attr) to `into` while the stream holds them.
bool parse_outer_attrs(ParseStream& s, Node& into);
// Appends `#![...]` attributes (Role::Attr) to `into` while the stream holds them.
bool parse_inner_attrs(ParseStream& s, Node& into);

// --- visibility (visibility.cpp) --------------------------------------------------------
// Always succeeds with a node; an absent visibility is a Visibility node without children.
Node* parse_visibility(ParseStream& s);

// --- paths (path.cpp) -------------------------------------------------------------------
enum class PathStyle {
  Expr,  // generic arguments only after `::` (turbofish)
  Type,  // generic arguments with or without `::`, parenthesised `Fn(A) -> B` arguments
  Mod,   // no generic arguments at all (attributes, visibility, `use`)
};
Node* parse_path(ParseStream& s, PathStyle style);
// `<T as Trait>::Rest`: a QSelf node; the caller continues with the path after it.
Node* parse_qself(ParseStream& s);

// --- types, generics (ty.cpp, generics.cpp) ---------------------------------------------
Node* parse_type(ParseStream& s);
// A type in which a top-level `+` does not continue a bound list (cast targets: in
// `x as usize + 1` the `+` is the addition); `impl`/`dyn` then take a single bound.
Node* parse_type_no_plus(ParseStream& s);
Node* parse_generic_params(ParseStream& s);  // `<...>`; requires the `<`
Node* parse_where_clause(ParseStream& s);    // `where ...`; requires the keyword
// Appends a `+`-separated list of bounds (TraitBound, Lifetime, PreciseCapture) to `into`.
bool parse_bounds(ParseStream& s, Node& into);

// --- patterns (pat.cpp) -----------------------------------------------------------------
// A pattern with top-level `|` alternatives (match arms, `let`).
Node* parse_pat(ParseStream& s);
// A pattern without top-level `|` (function and closure parameters).
Node* parse_pat_single(ParseStream& s);

// --- expressions (expr.cpp) -------------------------------------------------------------
Node* parse_expr(ParseStream& s);
// An expression in which a struct literal may not stand unparenthesised (the condition of
// `if` and `while`, the scrutinee of `match`, the iterator of `for`).
Node* parse_expr_no_struct(ParseStream& s);
Node* parse_block(ParseStream& s);  // a Block node; requires a brace group

// --- statements and items (stmt.cpp, item.cpp) ------------------------------------------
// Appends the statements of a block's contents (Role::Stmt) to `into`, until the end.
bool parse_stmts(ParseStream& s, Node& into);
Node* parse_stmt(ParseStream& s);
// Any item, outer attributes and visibility first. An item that a macro passed on in a
// none-delimited group (`$i:item`) comes back as that Group node holding the item (Item).
Node* parse_item(ParseStream& s);
Node* parse_signature(ParseStream& s); // through the where clause
// An impl block or a trait definition up to its body: an ItemImpl or ItemTrait without
// Contents (an ItemTraitAlias for `trait A = B;`), the stream left at the body's brace group.
Node* parse_item_block_head(ParseStream& s);
Node* parse_item_fn(ParseStream& s);   // a complete function item with a parsed body

}  // namespace vesk::syntax
