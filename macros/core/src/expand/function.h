// Function rewriting: the item comes back with its attributes, visibility and signature as
// written and a new, instrumented body.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "model/item_fn.h"
#include "syntax/ast.h"

namespace vesk::expand {

// `instrumented_name` is the default span name; `self_type` (empty when absent) is the
// concrete type that `Self` and a `_self` parameter stand for on the inner-function
// async-trait path. Reports no errors.
host::TokenStream gen_function(host::Arena& arena, const model::MaybeItemFn& item,
                               attr::InstrumentArgs args, host::Str instrumented_name,
                               syntax::ast::TypePath self_type);

}  // namespace vesk::expand
