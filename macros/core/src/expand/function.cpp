#include "expand/function.h"

#include <stdexcept>
#include <utility>

#include "expand/block.h"
#include "expand/visitors.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::Span;
using host::TokenStream;
using host::TokenTree;
using syntax::Node;
using syntax::Role;
using syntax::quote;

namespace {

// `if false { let __vesk_attr_fake_return: T = loop {}; return __vesk_attr_fake_return; }`:
// never runs, but gives the body a `return` of the declared type, so that type inference
// inside the wrapped body sees the function's own return type. `impl Trait` and `!` are
// erased to `_`, which a `let` accepts. The binding's type annotation is checked by clippy where
// the signature may not be (a trait impl's return type is the trait's), hence
// `type_complexity` among the allowed lints. Every written token carries the return span: the
// declared type's, or the function name's when there is none.
TokenStream fake_return(const Node& signature) {
  TokenStream return_type;
  Span span;
  const Node* ret = signature.node(Role::Ret);
  const Node* declared = ret ? ret->node(Role::Type) : nullptr;
  if (declared) {
    syntax::print_regrouped(*erase_impl_trait(*declared), return_type);
    span = declared->span();
  } else {
    return_type.push(TokenTree::group(host::Delimiter::Parenthesis, {}, Span::call_site()));
    const TokenTree* name = signature.token(Role::Name);
    span = name ? name->span : Span::call_site();
  }
  return quote(
      "#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, "
      "clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, "
      "clippy::needless_return, clippy::type_complexity, clippy::unreachable)] "
      "if false { let __vesk_attr_fake_return: $return_type = loop {}; "
      "return __vesk_attr_fake_return; }",
      span, {{"return_type", return_type}});
}

// Clippy leaves a type parameter that nothing uses alone when the body is empty (such
// functions exist for their bounds, as compile-time checks); the instrumented body is never
// empty, so for an empty body with type parameters the lint is allowed on the function, as
// an inner attribute to keep the item's head as written.
TokenStream empty_body_allows(const lib::MaybeItemFnView& view) {
  if (!view.body.empty()) return {};
  const Node* generics = view.signature.node(Role::Generics);
  if (!generics) return {};
  for (const Node* param : generics->nodes(Role::GenericParam)) {
    if (param->kind == syntax::Kind::TypeParam) {
      return quote("#![allow(unknown_lints, clippy::extra_unused_type_parameters)]",
                   Span::call_site(), {});
    }
  }
  return {};
}

// Whether a none-delimited group, the form of a macro's fragment, stands among the trees.
bool holds_fragment(const TokenStream& trees) {
  for (const TokenTree& t : trees) {
    if (t.is_group(host::Delimiter::None)) return true;
  }
  return false;
}

TokenStream print_all(const std::vector<syntax::NodePtr>& nodes) {
  TokenStream out;
  for (const syntax::NodePtr& n : nodes) syntax::print(*n, out);
  return out;
}

}  // namespace

TokenStream gen_function(const lib::MaybeItemFnView& view, attr::InstrumentArgs args,
                         std::string_view instrumented_name, const Node* self_type) {
  const Node& signature = view.signature;
  const Node* params = signature.node(Role::Params);
  if (!params) throw std::logic_error("gen_function: signature without its parameter group");

  const TokenStream warnings = args.warnings();
  // A macro's fragment (`$e * 2`) keeps its grouping only inside a tree that the compiler
  // gets back unchanged. A parsed body is printed regrouped; a body read leniently cannot
  // be, so when a fragment stands among its tokens, its own brace group is handed back as
  // the compiler gave it. (Only then: the user's braces around a one-line tail expression
  // would draw `unused_braces` where the call site's do not.)
  const TokenStream user_block =
      view.original_body && holds_fragment(view.body)
          ? syntax::one(*view.original_body)
          : quote("{ $body }", Span::call_site(), {{"body", view.body}});
  const TokenStream block =
      quote("{ $fake_return $user_block }", Span::call_site(),
            {{"fake_return", fake_return(signature)}, {"user_block", user_block}});
  const TokenStream instrumented_body =
      gen_block(block, *params, signature.has_keyword("async"), std::move(args),
                instrumented_name, self_type);

  // The signature prints as written, its parameter group included, so the parentheses keep
  // the user's spans; the body's braces get the user's brace spans back.
  TokenStream contents = print_all(view.inner_attributes);
  contents.append(empty_body_allows(view));
  contents.append(warnings);
  contents.append(instrumented_body);

  TokenStream out = print_all(view.outer_attributes);
  syntax::print(view.visibility, out);
  syntax::print_regrouped(signature, out);
  out.push(TokenTree::group(host::Delimiter::Brace, std::move(contents), view.brace_span));
  return out;
}

}  // namespace vesk::expand
