// Token templates: generated code is written as the Rust it produces, with `$name`
// placeholders, and checked when the core is compiled:
//
//   quote<"$vesk::span!(target: $target, $level, $name, $($fields,)*)">(
//       arena, span, fill<"vesk">(vesk), fill<"target">(target), fill<"level">(level),
//       fill<"name">(name), fill<"fields">(fields));
//
// Every placeholder takes exactly one fill and every fill fills a placeholder, or the core
// does not compile; so does a template that does not lex (quote/template.h). A placeholder
// inside `$( ... )*` takes a list, and the repetition writes its contents once for each
// element (all its lists are as long), with the separator written before `*`, if any,
// between them. Every token the template writes carries `span`; the tokens filled in keep
// their own. Lexed once by the compiler, a template costs at run time the tokens it makes.
// The identifiers and literals it writes point into the template's text, which lives as
// long as the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/token.h"
#include "host/vec.h"
#include "quote/template.h"

namespace vesk::quote {

// What one placeholder is filled with: tokens, or for a repetition a list of them.
struct Filled {
  host::TokenStream tokens;
  const host::TokenStream* items = nullptr;
  size_t count = 0;
};

// A fill and the placeholder it names.
template <Text Name, bool IsList>
struct NamedFill {
  static constexpr host::Str name() { return Name.view(); }
  static constexpr bool is_list = IsList;
  Filled value;
};

template <Text Name>
NamedFill<Name, false> fill(host::TokenStream tokens) {
  return {{tokens, nullptr, 0}};
}

template <Text Name>
NamedFill<Name, true> fill(const host::Vec<host::TokenStream>& items) {
  return {{host::TokenStream(), items.begin(), items.size()}};
}

// A fixed number of values, copied as one (a standard array without its header).
template <class T, size_t N>
struct Array {
  T items[N]{};
};

// A template lexed to the size it needs (one step more, so that no array is empty).
template <Text T>
struct Compiled {
  static constexpr Lexed<sizeof T.chars> lexed = lex<sizeof T.chars>(T.view());
  static constexpr size_t name_count = lexed.name_count;
  static constexpr size_t step_count = lexed.step_count;
  static constexpr Array<Step, step_count + 1> steps = [] {
    Array<Step, step_count + 1> out{};
    for (size_t i = 0; i < step_count; ++i) out.items[i] = lexed.steps[i];
    return out;
  }();
};

// For each placeholder of C, the index of its fill among `Fills`; checks that they match.
template <class C, class... Fills>
consteval Array<size_t, C::name_count + 1> fill_order() {
  constexpr host::Str names[] = {Fills::name()..., host::Str()};
  constexpr bool lists[] = {Fills::is_list..., false};
  constexpr size_t n = sizeof...(Fills);
  Array<size_t, C::name_count + 1> order{};
  bool filled[C::name_count + 1]{};
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (detail::same_text(names[i], names[j])) error::template_fill_is_given_twice();
    }
    size_t slot = 0;
    while (slot < C::name_count && !detail::same_text(C::lexed.names[slot], names[i])) ++slot;
    if (slot == C::name_count) error::template_fill_fills_no_placeholder();
    if (lists[i] && !C::lexed.repeated[slot]) {
      error::template_list_fill_stands_outside_a_repetition();
    }
    if (!lists[i] && C::lexed.repeated[slot]) error::template_repetition_placeholder_takes_a_list();
    order.items[slot] = i;
    filled[slot] = true;
  }
  for (size_t slot = 0; slot < C::name_count; ++slot) {
    if (!filled[slot]) error::template_has_a_placeholder_without_a_fill();
  }
  return order;
}

// `{ tokens }` whose braces carry `spans`, as a user's own braces do: a template's braces
// carry one span, the template's, for the group and both delimiters.
host::TokenStream braced(host::Arena& arena, host::TokenStream tokens, host::DelimSpan spans);

// Writes the steps of a template, `slots[i]` filling its placeholder i.
host::TokenStream build(host::Arena& arena, const char* text, const Step* steps, size_t count,
                        host::Span span, const Filled* const* slots);

template <Text T, class... Fills>
host::TokenStream quote(host::Arena& arena, host::Span span, const Fills&... fills) {
  using C = Compiled<T>;
  static constexpr Array<size_t, C::name_count + 1> order = fill_order<C, Fills...>();
  const Filled* given[] = {&fills.value..., nullptr};
  const Filled* slots[C::name_count + 1] = {};
  for (size_t i = 0; i < C::name_count; ++i) slots[i] = given[order.items[i]];
  return build(arena, T.chars, C::steps.items, C::step_count, span, slots);
}

}  // namespace vesk::quote
