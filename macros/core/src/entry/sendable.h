// What the compiler can hand a procedural macro. A buffer holding anything else was not
// written by the host binding, and the boundary refuses it before the core looks at it.
#pragma once

#include "host/codec.h"
#include "host/str.h"

namespace vesk::entry {

// Whether some input token is one the compiler could not have sent, described in
// `problem`; false when every token is one it could have sent: an identifier (`r#` ones not
// naming `self`, `super`, `crate`, `Self` or `_`, and the `$crate` of a macro), a
// punctuation character of the language, a literal of one token (see
// syntax::is_literal_text), all in valid UTF-8.
bool unsendable_token(const host::DecodedInput& input, host::Str& problem);

}  // namespace vesk::entry
