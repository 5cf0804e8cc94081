// Runs the macro on one item as the compiler would, without a compiler.
#pragma once

#include "host/token.h"

namespace vesk::tools {

// The macro's output for `item` with the attribute arguments `args`. A failure inside the
// core becomes what the host binding makes of it: a `compile_error!` naming the failure,
// followed by the item unchanged.
host::TokenStream call_instrument(const host::TokenStream& args, const host::TokenStream& item);

}  // namespace vesk::tools
