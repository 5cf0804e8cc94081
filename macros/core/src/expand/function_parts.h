// What function rewriting and async-trait rewriting share: how a rewritten function item is
// printed (function.cpp).
#pragma once

#include "host/arena.h"
#include "host/token.h"
#include "syntax/ast.h"

namespace vesk::expand {

// The function item `attributes visibility signature { body }`: the head as written, the
// signature printed regrouped so that a macro's fragments keep their grouping, and `body`
// in braces that carry `braces`. An empty visibility view prints nothing.
host::TokenStream print_function(host::Arena& arena, host::TokenStream attributes,
                                 syntax::ast::Visibility visibility,
                                 syntax::ast::Signature signature, host::DelimSpan braces,
                                 host::TokenStream body);

}  // namespace vesk::expand
