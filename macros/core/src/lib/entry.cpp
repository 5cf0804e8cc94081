#include "lib/entry.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "expand/async_trait.h"
#include "expand/function.h"
#include "lib/item_fn.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"
#include "syntax/template.h"

namespace vesk::lib {

using host::Span;
using host::TokenStream;
using syntax::NodePtr;
using syntax::Role;

namespace {

// The annotated function's name as printed, `r#` kept for a raw identifier.
std::string function_name(const syntax::Node& signature) {
  const host::TokenTree* name = signature.token(Role::Name);
  return name ? name->ident_text() : std::string();
}

// Exactly `compile_error! { "..." }` at the call site. A brace group, so that the
// invocation stands without a semicolon wherever the function stood: as an item, an
// associated item or a statement.
TokenStream const_fn_refusal() {
  return syntax::quote(
      "compile_error! { $msg }", Span::call_site(),
      {{"msg", syntax::one(host::TokenTree::string_literal(
                   "the `#[instrument]` attribute may not be used with `const fn`s",
                   Span::call_site()))}});
}

}  // namespace

TokenStream instrument(TokenStream args, TokenStream item) {
  std::optional<attr::InstrumentArgs> parsed;
  try {
    parsed.emplace(attr::parse_args(args));
  } catch (const host::Error& e) {
    return e.to_compile_error();
  }
  attr::InstrumentArgs precise_args = *parsed;
  TokenStream precise_item = item;
  auto precise = instrument_precise(std::move(precise_args), std::move(precise_item));
  if (auto* out = std::get_if<TokenStream>(&precise)) return std::move(*out);
  return instrument_speculative(std::move(*parsed), std::move(item));
}

std::variant<TokenStream, host::Error> instrument_precise(attr::InstrumentArgs args,
                                                          TokenStream item) {
  NodePtr item_fn;
  try {
    syntax::ParseContext ctx;
    syntax::ParseStream s(item, Span::call_site(), ctx);
    item_fn = syntax::parse_item_fn(s);
    s.check_empty();
  } catch (host::Error& e) {
    return std::move(e);
  }
  const syntax::Node* signature = item_fn->node(Role::Sig);
  if (!signature) throw std::logic_error("parse_item_fn gave an ItemFn without a signature");
  const std::string name = function_name(*signature);
  if (signature->has_keyword("const")) return const_fn_refusal();

  if (std::optional<expand::AsyncInfo> info = expand::AsyncInfo::from_fn(*item_fn)) {
    return std::move(*info).gen_async(std::move(args), name);
  }

  const MaybeItemFn model = MaybeItemFn::from_item_fn(std::move(item_fn));
  return expand::gen_function(model.as_ref(), std::move(args), name, nullptr);
}

TokenStream instrument_speculative(attr::InstrumentArgs args, TokenStream item) {
  std::optional<MaybeItemFn> model;
  try {
    syntax::ParseContext ctx;
    syntax::ParseStream s(item, Span::call_site(), ctx);
    model.emplace(MaybeItemFn::parse(s));
    s.check_empty();
  } catch (const host::Error& e) {
    return e.to_compile_error();
  }
  // Refused as on the precise path, whatever the body holds: instrumented, it would call
  // functions that a `const fn` may not call.
  if (model->signature->has_keyword("const")) return const_fn_refusal();
  const std::string name = function_name(*model->signature);
  return expand::gen_function(model->as_ref(), std::move(args), name, nullptr);
}

}  // namespace vesk::lib
