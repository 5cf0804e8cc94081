#include "lib/entry.h"

#include "expand/async_trait.h"
#include "expand/function.h"
#include "host/internal.h"
#include "lib/item_fn.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"
#include "syntax/template.h"

namespace vesk::lib {

using host::Arena;
using host::Span;
using host::TokenStream;
using syntax::Node;
using syntax::Role;

namespace {

// The annotated function's name as printed, `r#` kept for a raw identifier.
host::Str function_name(Arena& arena, const Node& signature) {
  const host::TokenTree* name = signature.token(Role::Name);
  return name ? name->ident_text(arena) : host::Str();
}

// Exactly `compile_error! { "..." }` at the call site. A brace group, so that the
// invocation stands without a semicolon wherever the function stood: as an item, an
// associated item or a statement.
TokenStream const_fn_refusal(Arena& arena) {
  return syntax::quote(
      arena, "compile_error! { $msg }", Span::call_site(),
      {{"msg", host::one(arena, host::TokenTree::string_literal(
                                    arena, "the `#[instrument]` attribute may not be used with `const fn`s",
                                    Span::call_site()))}});
}

}  // namespace

TokenStream instrument(Arena& arena, TokenStream args, TokenStream item) {
  attr::InstrumentArgs parsed;
  host::Error error;
  if (!attr::parse_args(arena, args, parsed, error)) return error.to_compile_error(arena);
  TokenStream out;
  if (instrument_precise(arena, parsed.copy(arena), item, out, error)) return out;
  return instrument_speculative(arena, parsed, item);
}

bool instrument_precise(Arena& arena, attr::InstrumentArgs args, TokenStream item,
                        TokenStream& out, host::Error& error) {
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(item, Span::call_site(), ctx);
  Node* item_fn = syntax::parse_item_fn(s);
  if (!item_fn || !s.check_empty()) {
    error = ctx.error;
    return false;
  }
  const Node* signature = item_fn->node(Role::Sig);
  if (!signature) host::internal_error("parse_item_fn gave an ItemFn without a signature");
  const host::Str name = function_name(arena, *signature);
  if (signature->has_keyword("const")) {
    out = const_fn_refusal(arena);
    return true;
  }

  expand::AsyncInfo info;
  if (expand::AsyncInfo::from_fn(arena, *item_fn, info)) {
    out = info.gen_async(arena, args, name);
    return true;
  }

  const MaybeItemFn model = MaybeItemFn::from_item_fn(item_fn);
  out = expand::gen_function(arena, model.as_ref(), args, name, nullptr);
  return true;
}

TokenStream instrument_speculative(Arena& arena, attr::InstrumentArgs args, TokenStream item) {
  MaybeItemFn model;
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(item, Span::call_site(), ctx);
  if (!MaybeItemFn::parse(s, model) || !s.check_empty()) return ctx.error.to_compile_error(arena);
  // Refused as on the precise path, whatever the body holds: instrumented, it would call
  // functions that a `const fn` may not call.
  if (model.signature->has_keyword("const")) return const_fn_refusal(arena);
  const host::Str name = function_name(arena, *model.signature);
  return expand::gen_function(arena, model.as_ref(), args, name, nullptr);
}

}  // namespace vesk::lib
