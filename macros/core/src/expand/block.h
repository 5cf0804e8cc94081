// Body wrapping: the new contents of an instrumented body (statements ending in an
// expression, without braces). A synchronous body runs while the span is entered through a
// guard; an async body becomes a future instrumented with the span. `err` and `ret` add
// events for the result.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/node.h"

namespace vesk::expand {

// `body` is the block to instrument as raw tokens (one brace group on the ordinary path);
// `params` is the signature's parameter Group node; `self_type` is a TypePath node or null.
host::TokenStream gen_block(host::Arena& arena, host::TokenStream body, const syntax::Node& params,
                            bool is_async, attr::InstrumentArgs args, host::Str name,
                            const syntax::Node* self_type);

// The same for a parsed Block node (the async-block path), printed as it stands.
host::TokenStream gen_block(host::Arena& arena, const syntax::Node& body,
                            const syntax::Node& params, bool is_async, attr::InstrumentArgs args,
                            host::Str name, const syntax::Node* self_type);

}  // namespace vesk::expand
