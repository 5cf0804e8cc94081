#include "expand/span.h"

#include "expand/params.h"
#include "expand/visitors.h"
#include "host/str_map.h"
#include "quote/quote.h"

namespace vesk::expand {

using host::Span;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;
using quote::fill;
using quote::quote;

namespace {

// The names a custom field supplies itself: a field named `a` (or `a.….a`) stands for the
// parameter `a`, which is then not recorded beside it.
host::StrMap names_of_custom_fields(host::Arena& arena, const attr::InstrumentArgs& args) {
  host::StrMap names(arena);
  if (!args.fields) return names;
  for (const attr::Fields::Item& item : args.fields->items) {
    const attr::Field& f = item.field;
    if (f.first_ident().text == f.last_ident().text) names.insert(f.first_ident().text, 0);
  }
  return names;
}

// Custom field values may name parameters by their user-facing names and write `Self`;
// the generated code reads the locals that hold the values and the concrete self type.
void rename_in_custom_fields(host::Arena& arena, attr::InstrumentArgs& args,
                             const host::Vec<ParamBinding>& bindings,
                             syntax::ast::TypePath self_type) {
  if (!args.fields) return;
  IdentAndTypesRenamer renamer(arena);
  if (self_type) renamer.type_replacements.push_back({"Self", syntax::clone(*self_type)});
  for (const ParamBinding& b : bindings) {
    renamer.ident_renames.push_back({b.user_name, b.real_name});
  }
  for (attr::Fields::Item& item : args.fields->items) {
    if (item.field.value) renamer.walk(*item.field.value);
  }
}

TokenStream span_name(host::Arena& arena, const attr::InstrumentArgs& args, host::Str fn_name) {
  if (args.name) return attr::print(arena, *args.name);
  return host::one(arena, TokenTree::string_literal(arena, fn_name, Span::call_site()));
}

}  // namespace

SpanParts gen_span_parts(host::Arena& arena, attr::InstrumentArgs& args,
                         syntax::ast::ParamList params, host::Str fn_name,
                         syntax::ast::TypePath self_type) {
  SpanParts parts;
  parts.level = attr::level(args);
  const TokenStream vesk = attr::crate_path(arena, args);
  if (args.follows_from) {
    // In parentheses, since a struct literal may not stand before the loop's block; the
    // lint would flag them around a plain expression. The causes may be one `Option<Id>`
    // (what `Span::id` gives), which the loop takes as zero or one cause: written by hand
    // that is an `if let`, so the lint against looping over an `Option` is silenced too.
    const TokenStream causes = host::parenthesized(
        arena, syntax::print_regrouped(*args.follows_from), args.follows_from->span());
    parts.follows_from =
        quote<"#[allow(unused_parens, for_loops_over_fallibles)] "
              "for __vesk_attr_cause in $causes { "
              "$vesk::Span::follows_from(&__vesk_attr_span, __vesk_attr_cause); }">(
            arena, Span::call_site(), fill<"causes">(causes), fill<"vesk">(vesk));
  }

  const host::Vec<ParamBinding> bindings = param_bindings(arena, params, self_type);
  host::StrMap bound(arena);
  for (const ParamBinding& b : bindings) bound.insert(b.user_name.text, 0);
  for (const TokenTree* skip : args.skips) {
    if (!bound.contains(skip->text) && !args.skips_for_others) {
      parts.span =
          quote<"::core::compile_error!(\"attempting to skip non-existent parameter\")">(
              arena, skip->span);
      return parts;
    }
  }

  host::Vec<TokenStream> recorded(arena);
  recorded.reserve(bindings.size());
  const host::StrMap supplied = names_of_custom_fields(arena, args);
  for (const ParamBinding& b : bindings) {
    if (b.conditional || args.skip_all || args.skips.contains(b.user_name) ||
        supplied.contains(b.user_name.text)) {
      continue;
    }
    recorded.push_back(b.field_value(arena, vesk));
  }

  rename_in_custom_fields(arena, args, bindings, self_type);
  host::Vec<TokenStream> parent(arena);  // none, or the one parent
  if (args.parent) parent.push_back(syntax::print_regrouped(*args.parent));
  const TokenStream custom_fields =
      args.fields ? attr::print(arena, *args.fields, vesk) : TokenStream();

  // A function of an impl block or a trait: its name qualified by the type or trait comes
  // first, where the arms for plain functions fail at the first token.
  host::Vec<TokenStream> function(arena);  // none, or the qualified name
  if (!args.qualified_name.empty()) {
    function.push_back(host::one(
        arena, TokenTree::string_literal(arena, args.qualified_name, Span::call_site())));
  }
  parts.span = quote<
      "$vesk::span!($(function: $function,)* target: $target, "
      "$(parent: $parent,)* $level, $name, $($fields,)* $custom_fields)">(
      arena, Span::call_site(), fill<"vesk">(vesk), fill<"function">(function),
      fill<"target">(attr::target(arena, args)), fill<"parent">(parent),
      fill<"level">(attr::print(arena, parts.level, vesk)),
      fill<"name">(span_name(arena, args, fn_name)), fill<"fields">(recorded),
      fill<"custom_fields">(custom_fields));
  return parts;
}

}  // namespace vesk::expand
