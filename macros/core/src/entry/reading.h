// Which reading of the item the entry needs. The precise reading parses the whole body; the
// lenient one takes the body as raw tokens. Once the item parses, both give the same
// expansion unless the body holds something that the precise reading acts on:
// - an inner attribute at the body's top level, which the precise reading moves out of the
//   body (to the front of the rewritten body, before the warnings);
// - `async` or `pin` at the body's top level: the shapes of async-trait detection (an async
//   block or a `Box::pin(...)` call as the last expression statement), which only the
//   precise reading looks for.
// Everything else that the precise reading does, the lenient one does alike: both refuse a
// `const fn`, parse attributes, visibility and signature with the same functions and print
// them the same way, and a parsed body prints back to exactly the tokens it came from; a
// macro's fragment in the body is handed back inside the user's own braces by both (see
// gen_function). An item whose precise parse fails goes to the lenient reading anyway.
#pragma once

#include "host/token.h"

namespace vesk::entry {

// True when the expansion of `item` may depend on the complete parse of its body: the entry
// then tries the precise reading first. A scan of the tokens, with no parse.
bool needs_precise_reading(host::TokenStream item);

}  // namespace vesk::entry
