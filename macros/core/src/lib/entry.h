// The attribute macro's entry: reads the arguments and the item and returns what replaces
// the item. Every outcome, errors included, is a token stream.
#pragma once

#include <variant>

#include "attr/args.h"
#include "host/error.h"
#include "host/token.h"

namespace vesk::lib {

// Arguments first (an error is the whole output), then the precise reading of the item,
// then, only if that fails, the lenient one.
host::TokenStream instrument(host::TokenStream args, host::TokenStream item);

// The item parsed completely: the `const fn` refusal, async-trait rewriting, or function
// rewriting. An error means the item did not parse and sends the entry to the fallback.
std::variant<host::TokenStream, host::Error> instrument_precise(attr::InstrumentArgs args,
                                                                host::TokenStream item);

// The item read leniently, its body kept as raw tokens: the rewritten function, or the
// lenient parse's error as `compile_error!` tokens.
host::TokenStream instrument_speculative(attr::InstrumentArgs args, host::TokenStream item);

}  // namespace vesk::lib
