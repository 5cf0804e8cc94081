// What the compiler can hand a procedural macro. A buffer holding anything else was not
// written by the host binding, and the boundary refuses it before the core looks at it.
#pragma once

#include "host/arena.h"
#include "host/codec.h"
#include "host/error.h"

namespace vesk::entry {

// The error that describes the first input token the compiler could not have sent; empty
// when every token is one it could have sent: an identifier (`r#` ones not naming `self`,
// `super`, `crate`, `Self` or `_`, and the `$crate` of a macro), a punctuation character of
// the language, a literal of one token (see syntax::is_literal_text), all in valid UTF-8.
host::Error unsendable_token_error(host::Arena& arena, const host::DecodedInput& input);

}  // namespace vesk::entry
