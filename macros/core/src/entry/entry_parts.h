// What the entry of a function (entry.cpp) and that of an impl block or a trait (block.cpp)
// share.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/error.h"
#include "host/token.h"
#include "model/item_fn.h"

namespace vesk::entry {

// Input past one of the parser's limits is valid Rust that the macro cannot read: the item
// comes back as written, after one error at the attribute that names the limit (as past
// the input's limits, entry/limits.h), so that nothing else of the user's code goes missing.
host::TokenStream refusal_with_item(host::Arena& arena, const host::Error& error,
                                    host::TokenStream item);

// A function item `item` that the lenient reading has read as `model`: the precise reading
// first where its outcome may differ (entry/reading.h), otherwise the rewriting of `model`;
// a `const fn` is refused.
host::TokenStream instrument_read_function(host::Arena& arena, const attr::InstrumentArgs& args,
                                           host::TokenStream item,
                                           const model::MaybeItemFn& model);

}  // namespace vesk::entry
