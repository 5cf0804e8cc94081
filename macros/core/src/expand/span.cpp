#include "expand/span.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expand/params.h"
#include "expand/visitors.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::Span;
using host::TokenStream;
using host::TokenTree;
using syntax::quote;

namespace {

// The names a custom field supplies itself: a field named `a` (or `a.….a`) stands for the
// parameter `a`, which is then not recorded beside it.
std::set<std::string, std::less<>> names_of_custom_fields(const attr::InstrumentArgs& args) {
  std::set<std::string, std::less<>> names;
  if (!args.fields) return names;
  for (const attr::Fields::Item& item : args.fields->items) {
    const attr::Field& f = item.field;
    if (f.first_ident().text == f.last_ident().text) names.insert(f.first_ident().text);
  }
  return names;
}

// Custom field values may name parameters by their user-facing names and write `Self`;
// the generated code reads the locals that hold the values and the concrete self type.
void rename_in_custom_fields(attr::InstrumentArgs& args, const std::vector<ParamBinding>& bindings,
                             const syntax::Node* self_type) {
  if (!args.fields) return;
  IdentAndTypesRenamer renamer;
  if (self_type) renamer.type_replacements.push_back({"Self", syntax::clone(*self_type)});
  for (const ParamBinding& b : bindings) {
    renamer.ident_renames.push_back({b.user_name, b.real_name});
  }
  for (attr::Fields::Item& item : args.fields->items) {
    if (item.field.value) renamer.walk(**item.field.value);
  }
}

TokenStream span_name(const attr::InstrumentArgs& args, std::string_view fn_name) {
  if (args.name) return attr::print(*args.name);
  return syntax::one(TokenTree::string_literal(fn_name, Span::call_site()));
}

}  // namespace

SpanParts gen_span_parts(attr::InstrumentArgs& args, const syntax::Node& params,
                         std::string_view fn_name, const syntax::Node* self_type) {
  SpanParts parts;
  parts.level = attr::level(args);
  if (args.follows_from) {
    // In parentheses, since a struct literal may not stand before the loop's block; the
    // lint would flag them around a plain expression.
    parts.follows_from = quote(
        "#[allow(unused_parens)] for cause in $causes { __vesk_attr_span.follows_from(cause); }",
        Span::call_site(),
        {{"causes", syntax::parenthesized(args.follows_from->tokens(), (*args.follows_from)->span())}});
  }

  const std::vector<ParamBinding> bindings = param_bindings(params, self_type);
  std::set<std::string_view, std::less<>> bound;
  for (const ParamBinding& b : bindings) bound.insert(b.user_name.text);
  for (const TokenTree& skip : args.skips) {
    if (bound.find(skip.text) == bound.end()) {
      parts.span = quote("compile_error!(\"attempting to skip non-existent parameter\")",
                         skip.span, {});
      return parts;
    }
  }

  const TokenStream vesk = attr::crate_path(args);
  TokenStream fields;
  const std::set<std::string, std::less<>> supplied = names_of_custom_fields(args);
  for (const ParamBinding& b : bindings) {
    if (b.conditional || args.skip_all || args.skips.contains(b.user_name) ||
        supplied.find(b.user_name.text) != supplied.end()) {
      continue;
    }
    fields.append(b.field_value(vesk));
    fields.push(TokenTree::punct(',', host::Spacing::Alone, Span::call_site()));
  }

  rename_in_custom_fields(args, bindings, self_type);
  const TokenStream parent =
      args.parent
          ? quote("parent: $parent,", Span::call_site(), {{"parent", args.parent->tokens()}})
          : TokenStream();
  const TokenStream custom_fields = args.fields ? attr::print(*args.fields, vesk) : TokenStream();

  parts.span = quote(
      "$vesk::span!(target: $target, $parent $level, $name, $fields $custom_fields)",
      Span::call_site(),
      {{"target", attr::target(args)},
       {"parent", parent},
       {"vesk", vesk},
       {"level", attr::print(parts.level, vesk)},
       {"name", span_name(args, fn_name)},
       {"fields", fields},
       {"custom_fields", custom_fields}});
  return parts;
}

}  // namespace vesk::expand
