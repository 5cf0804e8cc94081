// Which identifiers a parameter list binds, the field name each one gets on the span, and
// whether its value is recorded directly or through its Debug formatting.
#pragma once

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "host/vec.h"
#include "syntax/ast.h"

namespace vesk::expand {

// How a parameter's value is handed to the span: as the value itself, or wrapped in
// `::vesk::field::debug(&...)`.
enum class RecordType { Value, Debug };

// Type names (the last path segment's identifier, exact text) recorded as values.
inline constexpr host::Str VALUE_TYPE_NAMES[] = {
    "bool",         "str",          "u8",          "i8",           "u16",
    "i16",          "u32",          "i32",         "u64",          "i64",
    "u128",         "i128",         "f32",         "f64",          "usize",
    "isize",        "String",       "NonZeroU8",   "NonZeroI8",    "NonZeroU16",
    "NonZeroI16",   "NonZeroU32",   "NonZeroI32",  "NonZeroU64",   "NonZeroI64",
    "NonZeroU128",  "NonZeroI128",  "NonZeroUsize", "NonZeroIsize", "Wrapping",
};

// Classifies a written parameter type (it parses nothing: the name is the one users of the
// attribute know): a path whose last segment is in VALUE_TYPE_NAMES, or a reference (at
// any depth) to one, is `Value`; everything else is `Debug`. A macro's `$t:ty` fragment is
// judged by the type it holds.
RecordType parse_from_ty(syntax::ast::Type ty);

// One identifier bound by a pattern, with its own span, and how it is recorded.
struct PatternBinding {
  host::TokenTree ident;
  RecordType record_type;
};

// The identifiers that `pat` binds and that are recorded, in written order. `kind` applies
// to identifiers reached through what only wraps the value: identifier patterns (and the
// pattern after their `@`), references, parentheses and a macro's invisible group.
// Identifiers inside what destructures it (struct, tuple, tuple-struct and slice patterns,
// `box`) are always `Debug`. An or-pattern gives the bindings of its first alternative
// whose names every other alternative binds. Wildcards, literals, ranges, paths, macros and
// const blocks bind nothing.
host::Vec<PatternBinding> param_names(host::Arena& arena, syntax::ast::Pat pat, RecordType kind);

// One candidate field of the span.
struct ParamBinding {
  host::TokenTree user_name;  // the field's name; what `skip(...)` and `fields(...)` refer to
  host::TokenTree real_name;  // the local that holds the value in the generated body
  RecordType record_type;
  // The parameter carries `#[cfg(...)]` or `#[cfg_attr(...)]`: the compiler may remove it,
  // so it is never recorded (a `skip` may still name it).
  bool conditional = false;

  // `user = real` or `user = $vesk::field::debug(&real)`, without a trailing comma, `vesk`
  // being the tokens that name the library; the two identifiers keep their spans, every
  // other token written here carries the call-site span.
  host::TokenStream field_value(host::Arena& arena, host::TokenStream vesk) const;
};

// The bindings of every parameter in the signature's parameter list, in order. A receiver
// binds `self` (Debug, with the span of the receiver). When a self type is given, a binding
// named `_self` is shown as `self` and read from `_self`. The bindings of a parameter under
// `#[cfg]` / `#[cfg_attr]` are marked `conditional`. Nothing is modified.
host::Vec<ParamBinding> param_bindings(host::Arena& arena, syntax::ast::ParamList params,
                                       syntax::ast::TypePath self_type);

}  // namespace vesk::expand
