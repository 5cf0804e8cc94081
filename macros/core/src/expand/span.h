// Span construction: the pieces that describe the span of an instrumented function, which
// body wrapping places into the generated body.
#pragma once

#include "attr/args.h"
#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/ast.h"

namespace vesk::expand {

struct SpanParts {
  attr::Level level;               // the span's level (Info unless given)
  host::TokenStream follows_from;  // `for __vesk_attr_cause in ($expr) { ... }`, or nothing
  // `$vesk::span!(target: ..., [parent: ...,] level, name, fields...)`, or, when a
  // `skip(...)` name matches no parameter, `compile_error!(...)` at that name.
  host::TokenStream span;
};

// Builds the pieces from the record (its custom field values are renamed in place: a
// parameter's user-facing name becomes the local that holds it, `Self` the self type),
// the signature's parameter group, the default span name and the optional self type.
SpanParts gen_span_parts(host::Arena& arena, attr::InstrumentArgs& args,
                         syntax::ast::ParamList params, host::Str fn_name,
                         syntax::ast::TypePath self_type);

}  // namespace vesk::expand
