// Pieces shared by the path, type and generics parsers (path.cpp, ty.cpp, generics.cpp):
// parts of the grammar that more than one of them needs but that are no public entry point.
#pragma once

#include "syntax/node.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

// A path, or a macro's `$p:path` fragment: an invisible group holding one, which comes back
// as that Group[none] node holding the Path (Role::Path).
Node* parse_path_or_fragment(ParseStream& s, PathStyle style);

// `<` args `>` of a path segment; requires the `<`.
Node* parse_generic_args(ParseStream& s);

// A const generic argument written as a literal, `true`/`false`, `-` literal or a block.
bool peek_const_arg(const ParseStream& s);
Node* parse_const_arg(ParseStream& s);

// `-> Type` with a type that does not take a top-level `+` (`Fn() -> T + Send` gives the
// `+ Send` to the enclosing bound list); requires the `->`.
Node* parse_return_type_no_plus(ParseStream& s);

// A type; `allow_plus` says whether a top-level `+` continues a bound list.
Node* parse_type_with(ParseStream& s, bool allow_plus);

// An identifier that may name a path segment: not a keyword, or one of `self`, `Self`,
// `super`, `crate` (also `$crate` from macro expansion).
bool is_segment_ident(const host::TokenTree& t);
bool peek_path_start(const ParseStream& s, size_t n = 0);

// `for<'a, ...>`; requires the `for`.
Node* parse_bound_lifetimes(ParseStream& s);
// Whether the next tokens can begin a bound (trait, lifetime, `?Sized`, `use<..>`, ...).
bool peek_bound_start(const ParseStream& s);
// A trait bound; `binder` is a `for<..>` already consumed by the caller, or null.
Node* parse_trait_bound(ParseStream& s, Node* binder);
// Appends `+`-separated bounds (Role::Bound) to `into`: one bound only when `allow_plus` is
// false; at least one when `require_one`; a trailing `+` is accepted.
bool parse_bound_list(ParseStream& s, Node& into, bool allow_plus, bool require_one);

}  // namespace vesk::syntax
