// Runs the macro on one item as the compiler would, without a compiler.
#pragma once

#include "host/arena.h"
#include "host/token.h"

namespace vesk::tools {

// The macro's output for `item` with the attribute arguments `args`, made in `arena`. A
// failure inside the core becomes what the host binding makes of it: a `compile_error!`
// naming the failure, followed by the item unchanged.
host::TokenStream call_instrument(host::Arena& arena, host::TokenStream args,
                                  host::TokenStream item);

}  // namespace vesk::tools
