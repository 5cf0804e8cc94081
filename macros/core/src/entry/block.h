// `#[instrument(...)]` on an impl block or a trait definition: each function with a body
// inside is rewritten as if it carried the attribute itself, with the block's arguments.
//
// - A function's own `#[instrument(...)]` (recognised by the block, see block.cpp) replaces
//   the block's arguments for it: one span, with its own arguments only. Under `cfg_attr`
//   the function comes back under each outcome of the predicate; under a name the block
//   does not know, the attribute finds the function marked and is an error.
// - `#[skip_instrument]` leaves a function as written (elsewhere the marker is an error).
// - The block's `skip(name)` skips `name` wherever a function has it; a function without it
//   is no error, but a name that no function of the block has is. Every other argument
//   means what it means on a function.
// - A `const fn`, a declaration without a body and every other member stay as written.
// - Each span's call site carries the function's qualified name, `Type::method` after the
//   module path; the span's name stays the function's.
// - Errors in the block's arguments are reported once, followed by the block with only the
//   functions that have an attribute of their own instrumented; warnings about unrecognised
//   arguments are reported once too, in an unnamed constant before the block.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/error.h"
#include "host/opt.h"
#include "host/token.h"

namespace vesk::entry {

// `args` is the block's parsed record, or null when `args_error` says why it did not parse;
// `arg_tokens` are the argument tokens as given. Nothing for an item that starts like a
// block but is none (a trait alias), which then goes where a function would.
host::Opt<host::TokenStream> instrument_block(host::Arena& arena,
                                              const attr::InstrumentArgs* args,
                                              const host::Error& args_error,
                                              host::TokenStream arg_tokens,
                                              host::TokenStream item);

// Whether `item` is a function that an instrumented block has instrumented already and
// handed on with an attribute it did not know, which the compiler now expands: this macro
// under a name of the user's (`use vesk::instrument as traced`), which would make a second
// span. The block marks such functions' bodies.
bool is_instrumented_by_block(host::TokenStream item);

// The error for such a function's own attribute, with the function as the block made it.
host::TokenStream instrumented_by_block_error(host::Arena& arena, host::TokenStream item);

}  // namespace vesk::entry
