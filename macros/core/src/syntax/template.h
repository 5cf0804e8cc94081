// Token templates: generated code is written as the Rust text it produces, with `$name`
// placeholders, e.g.
//
//   quote(arena, "::vesk::span!(target: $target, $level, $name,)", span,
//         {{"target", target}, {"level", level}, {"name", name}});
//
// Every token the template writes carries `span`; the tokens filled in keep their own.
// Punctuation characters written next to each other come out joint (`::`, `=>`, `||`),
// and a quote before a name starts a lifetime. The template's identifiers and literals
// keep pointing into the template text, which must be a string literal (or outlive the
// call).
#pragma once

#include <initializer_list>

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"

namespace vesk::syntax {

struct Fill {
  host::Str name;
  host::TokenStream tokens;
};

// A malformed template or a placeholder without a fill is a bug in the core, reported as an
// internal error (host/internal.h).
host::TokenStream quote(host::Arena& arena, host::Str tmpl, host::Span span,
                        std::initializer_list<Fill> fills);

// `tokens` in parentheses whose delimiters carry `span`: a user's expression put where its
// own tokens might not parse (a struct literal before a block), errors still pointing at it.
host::TokenStream parenthesized(host::Arena& arena, host::TokenStream tokens, host::Span span);

}  // namespace vesk::syntax
