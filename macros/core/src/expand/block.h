// Body wrapping: the new contents of an instrumented body (statements ending in an
// expression, without braces). A synchronous body runs while the span is entered through a
// guard; an async body becomes a future instrumented with the span. `err` and `ret` add
// events for the result.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/ast.h"

namespace vesk::expand {

// `body` is the block to instrument as raw tokens (one brace group on the ordinary path);
// `params` is the signature's parameter list; `self_type` is empty unless the async-trait
// path found one.
host::TokenStream gen_block(host::Arena& arena, host::TokenStream body,
                            syntax::ast::ParamList params, bool is_async,
                            attr::InstrumentArgs args, host::Str name,
                            syntax::ast::TypePath self_type);

// The same for a parsed block (the async-block path), printed as it stands.
host::TokenStream gen_block(host::Arena& arena, syntax::ast::Block body,
                            syntax::ast::ParamList params, bool is_async,
                            attr::InstrumentArgs args, host::Str name,
                            syntax::ast::TypePath self_type);

}  // namespace vesk::expand
