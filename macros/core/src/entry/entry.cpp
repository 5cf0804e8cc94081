#include "entry/entry.h"

#include "expand/async_trait.h"
#include "expand/function.h"
#include "model/item_fn.h"
#include "entry/block.h"
#include "entry/entry_parts.h"
#include "entry/reading.h"
#include "model/item_block.h"
#include "syntax/keywords.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"
#include "quote/quote.h"

namespace vesk::entry {

namespace ast = syntax::ast;

using host::Arena;
using model::MaybeItemFn;
using host::Span;
using host::TokenStream;

namespace {

// Exactly `::core::compile_error! { "..." }` at the call site. A brace group, so that the
// invocation stands without a semicolon wherever the function stood: as an item, an
// associated item or a statement.
TokenStream const_fn_refusal(Arena& arena) {
  const host::TokenTree message = host::TokenTree::string_literal(
      arena, "the `#[instrument]` attribute may not be used with `const fn`s", Span::call_site());
  return quote::quote<"::core::compile_error! { $msg }">(
      arena, Span::call_site(), quote::fill<"msg">(host::one(arena, message)));
}

// Where both readings go once the item is a MaybeItemFn: a `const fn` is refused whatever
// its body holds (instrumented, it would call functions that a `const fn` may not call);
// any other function goes to `rewrite` with its name.
template <class Rewrite>
TokenStream refuse_or_rewrite(Arena& arena, const MaybeItemFn& model, Rewrite&& rewrite) {
  if (model.is_const()) return const_fn_refusal(arena);
  return rewrite(model.name(arena));
}

// A function with a body whose signature does not read, as while it is typed in an editor
// (`fn f() -> { .. }`): the compiler never expands an item it cannot parse, but an IDE does,
// and keeps completion in the body only if the body comes back. Anything else that neither
// reading takes (no `fn`, no body, tokens after the body) is gone, as the error says.
bool is_function_being_typed(TokenStream item) {
  if (item.empty() || !item.back().is_group(host::Delimiter::Brace)) return false;
  for (size_t i = 0; i + 1 < item.size(); ++i) {
    if (item[i].is_ident(syntax::keyword::Fn)) return true;
  }
  return false;
}

}  // namespace

TokenStream refusal_with_item(Arena& arena, const host::Error& error, TokenStream item) {
  host::TokenBuilder out(arena);
  out.append(host::Error(arena, error.message(), Span::call_site()).to_compile_error(arena));
  out.append(item);
  return out.stream();
}

TokenStream instrument_read_function(Arena& arena, const attr::InstrumentArgs& args,
                                     TokenStream item, const MaybeItemFn& model) {
  if (needs_precise_reading(item)) {
    if (const host::Opt<TokenStream> out = instrument_precise(arena, args.copy(arena), item)) {
      return *out;
    }
  }
  return refuse_or_rewrite(arena, model, [&](host::Str name) {
    return expand::gen_function(arena, model, args, name, ast::TypePath());
  });
}

TokenStream instrument(Arena& arena, TokenStream args, TokenStream item) {
  // A function of an instrumented block, reached by this attribute under another name.
  if (is_instrumented_by_block(item)) return instrumented_by_block_error(arena, item);
  const host::Result<attr::InstrumentArgs> parsed = attr::parse_args(arena, args);
  // An impl block or a trait: each function inside as if under the attribute (block.h).
  if (model::looks_like_item_block(item)) {
    if (const host::Opt<TokenStream> out =
            instrument_block(arena, parsed ? &*parsed : nullptr, parsed.error(), args, item)) {
      return *out;
    }
  }
  if (!parsed) {
    return syntax::is_nesting_refusal(parsed.error())
               ? refusal_with_item(arena, parsed.error(), item)
               : parsed.error().to_compile_error(arena);
  }
  // Most bodies cannot change what the precise reading gives: the lenient reading gives the
  // same tokens then, without parsing the body (entry/reading.h).
  if (!needs_precise_reading(item)) return instrument_speculative(arena, *parsed, item);
  if (const host::Opt<TokenStream> out = instrument_precise(arena, parsed->copy(arena), item)) {
    return *out;
  }
  return instrument_speculative(arena, *parsed, item);
}

host::Opt<TokenStream> instrument_precise(Arena& arena, attr::InstrumentArgs args,
                                          TokenStream item) {
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(item, Span::call_site(), ctx);
  const ast::ItemFn item_fn = ast::ItemFn::cast(syntax::parse_item_fn(s));
  if (!item_fn || !s.check_empty()) return {};
  const MaybeItemFn model = MaybeItemFn::from_item_fn(item_fn);
  return refuse_or_rewrite(arena, model, [&](host::Str name) {
    if (const host::Opt<expand::AsyncInfo> info = expand::AsyncInfo::from_fn(arena, item_fn)) {
      return info->gen_async(arena, args, name);
    }
    return expand::gen_function(arena, model, args, name, ast::TypePath());
  });
}

TokenStream instrument_speculative(Arena& arena, attr::InstrumentArgs args, TokenStream item) {
  MaybeItemFn model;
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(item, Span::call_site(), ctx);
  if (!MaybeItemFn::parse(s, model) || !s.check_empty()) {
    if (syntax::is_nesting_refusal(ctx.error)) return refusal_with_item(arena, ctx.error, item);
    const TokenStream error = ctx.error.to_compile_error(arena);
    if (!is_function_being_typed(item)) return error;
    host::TokenBuilder out(arena);
    out.append(error);
    out.append(item);
    return out;
  }
  return refuse_or_rewrite(arena, model, [&](host::Str name) {
    return expand::gen_function(arena, model, args, name, ast::TypePath());
  });
}

}  // namespace vesk::entry
