// Token templates: generated code is written as the Rust text it produces, with `$name`
// placeholders, e.g.
//
//   quote("::vesk::span!(target: $target, $level, $name,)", span,
//         {{"target", target}, {"level", level}, {"name", name}});
//
// Every token the template writes carries `span`; the tokens filled in keep their own.
// Punctuation characters written next to each other come out joint (`::`, `=>`, `||`),
// and a quote before a name starts a lifetime.
#pragma once

#include <initializer_list>
#include <string_view>

#include "host/token.h"

namespace vesk::syntax {

struct Fill {
  std::string_view name;
  host::TokenStream tokens;
};

// Throws std::logic_error for a malformed template or a placeholder without a fill: those
// are bugs in the core, which the boundary reports as internal errors.
host::TokenStream quote(std::string_view tmpl, host::Span span, std::initializer_list<Fill> fills);

// Convenience for a stream holding one tree.
host::TokenStream one(host::TokenTree tree);

// `tokens` in parentheses whose delimiters carry `span`: a user's expression put where its
// own tokens might not parse (a struct literal before a block), errors still pointing at it.
host::TokenStream parenthesized(host::TokenStream tokens, host::Span span);

}  // namespace vesk::syntax
