#include "expand/function.h"

#include "expand/block.h"
#include "expand/function_parts.h"
#include "expand/visitors.h"
#include "host/internal.h"
#include "quote/quote.h"

namespace vesk::expand {

using host::Arena;
using host::Span;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;
using quote::fill;
using quote::quote;

namespace ast = syntax::ast;

namespace {

// `if false { let __vesk_attr_fake_return: T = loop {}; return __vesk_attr_fake_return; }`:
// never runs, but gives the body a `return` of the declared type, so that type inference
// inside the wrapped body sees the function's own return type. `impl Trait` and `!` are
// erased to `_`, which a `let` accepts. The binding's type annotation is checked by clippy where
// the signature may not be (a trait impl's return type is the trait's), hence
// `type_complexity` among the allowed lints. Every written token carries the return span: the
// declared type's, or the function name's when there is none.
TokenStream fake_return(Arena& arena, ast::Signature signature) {
  TokenBuilder return_type(arena);
  Span span;
  if (const ast::Type declared = signature.return_type()) {
    syntax::print_regrouped(*erase_impl_trait(*declared), return_type);
    span = declared.span();
  } else {
    return_type.append(quote<"()">(arena, Span::call_site()));
    const TokenTree* name = signature.name();
    span = name ? name->span : Span::call_site();
  }
  return quote<
      "#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, "
      "clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, "
      "clippy::needless_return, clippy::type_complexity, clippy::unreachable)] "
      "if false { let __vesk_attr_fake_return: $return_type = loop {}; "
      "return __vesk_attr_fake_return; }">(arena, span, fill<"return_type">(return_type));
}

// Clippy leaves a type parameter that nothing uses alone when the body is empty (such
// functions exist for their bounds, as compile-time checks); the instrumented body is never
// empty, so for an empty body with type parameters the lint is allowed on the function, as
// an inner attribute to keep the item's head as written.
TokenStream empty_body_allows(Arena& arena, const model::MaybeItemFn& item) {
  if (!item.body.empty()) return {};
  for (const ast::GenericParam param : item.signature.generics().params()) {
    if (param.is_type_param()) {
      return quote<"#![allow(unknown_lints, clippy::extra_unused_type_parameters)]">(
          arena, Span::call_site());
    }
  }
  return {};
}

// Whether a none-delimited group, the form of a macro's fragment, stands among the trees or
// in any group among them: printed, a body regroups a fragment in a tuple or a call too,
// where the tree the compiler gave keeps it as it was. The depth is that of the input,
// which the entry bounds.
bool holds_fragment(TokenStream trees) {
  for (const TokenTree& t : trees) {
    if (t.is_group(host::Delimiter::None)) return true;
    if (t.is_group() && holds_fragment(t.stream)) return true;
  }
  return false;
}

void print_all(const host::Vec<ast::Attribute>& attributes, TokenBuilder& out) {
  for (const ast::Attribute attr : attributes) syntax::print(*attr, out);
}

}  // namespace

TokenStream print_function(Arena& arena, TokenStream attributes, ast::Visibility visibility,
                           ast::Signature signature, host::DelimSpan braces, TokenStream body) {
  TokenBuilder out(arena);
  out.append(attributes);
  if (visibility) syntax::print(*visibility, out);
  syntax::print_regrouped(*signature, out);
  out.append(quote::braced(arena, body, braces));
  return out.stream();
}

TokenStream gen_function(Arena& arena, const model::MaybeItemFn& item,
                         attr::InstrumentArgs args, host::Str instrumented_name,
                         ast::TypePath self_type) {
  const ast::Signature signature = item.signature;
  const ast::ParamList params = signature.params();
  if (!params) host::internal_error("gen_function: signature without its parameter list");

  // `{}` when nothing was recorded, which a function of an impl block or a trait leaves out
  // (its output is new, and one group less for the compiler to build).
  const bool in_block = !args.qualified_name.empty();
  const TokenStream warnings =
      in_block && args.input_warnings.empty() ? TokenStream() : args.warnings(arena);
  // A macro's fragment keeps what it is only inside a tree that the compiler gets back
  // unchanged: `$e * 2` its grouping, and `$s;` with `$s:stmt` a statement followed by an
  // empty one (which the compiler lints as a redundant `;`). A printed body could keep the
  // first (regrouped, `($e) * 2`) but not the second, so when a fragment stands among the
  // body's tokens, its own brace group is handed back as the compiler gave it. (Only then:
  // the user's braces around a one-line tail expression would draw `unused_braces` where
  // the call site's do not.)
  const TokenStream user_block =
      item.original_body && holds_fragment(item.original_body->stream)
          ? host::one(arena, *item.original_body)
          : quote<"{ $body }">(arena, Span::call_site(), fill<"body">(item.body));
  const TokenStream block = quote<"{ $fake_return $user_block }">(
      arena, Span::call_site(), fill<"fake_return">(fake_return(arena, signature)),
      fill<"user_block">(user_block));
  const TokenStream instrumented_body =
      gen_block(arena, block, params, signature.is_async(), args, instrumented_name, self_type);

  // The signature prints as written, its parameter group included, so the parentheses keep
  // the user's spans; the body's braces get the user's brace spans back.
  TokenBuilder contents(arena);
  print_all(item.inner_attributes, contents);
  contents.append(empty_body_allows(arena, item));
  contents.append(warnings);
  contents.append(instrumented_body);

  TokenBuilder outer_attributes(arena);
  print_all(item.outer_attributes, outer_attributes);
  return print_function(arena, outer_attributes.stream(), item.visibility, signature,
                        item.brace_span, contents.stream());
}

}  // namespace vesk::expand
