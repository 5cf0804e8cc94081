// The attribute macro's entry: reads the arguments and the item and returns what replaces
// the item. Every outcome, errors included, is a token stream.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/opt.h"
#include "host/token.h"

namespace vesk::entry {

// Arguments first (an error is the whole output), then the precise reading of the item,
// then, only if that fails, the lenient one. The precise reading is tried only where its
// outcome may differ from the lenient one's (entry/reading.h). Everything is made in `arena`.
host::TokenStream instrument(host::Arena& arena, host::TokenStream args, host::TokenStream item);

// The item parsed completely: the `const fn` refusal, async-trait rewriting, or function
// rewriting. Nothing when the item does not parse completely, which sends the entry to the
// lenient reading; the parser's error is not wanted then.
host::Opt<host::TokenStream> instrument_precise(host::Arena& arena, attr::InstrumentArgs args,
                                                host::TokenStream item);

// The item read leniently, its body kept as raw tokens: the rewritten function, or the
// lenient parse's error as `compile_error!` tokens.
host::TokenStream instrument_speculative(host::Arena& arena, attr::InstrumentArgs args,
                                         host::TokenStream item);

}  // namespace vesk::entry
