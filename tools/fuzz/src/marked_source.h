// Rust source text as the fuzz targets take it: `«` and `»` mark an invisible group, the
// none-delimited group in which the compiler hands over a macro's fragments (`$e:expr`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/arena.h"
#include "host/token.h"
#include "testing/lexer.h"

namespace vesk::fuzz {

inline constexpr std::string_view kOpenInvisible = "«";
inline constexpr std::string_view kCloseInvisible = "»";

// Lexed text: the tokens live in the lexer's arena, which this owns.
struct MarkedSource {
  host::LexedSource lexed;
  host::TokenStream tokens;
};

// The tokens of `text`, the marked stretches in invisible groups; none when the text does
// not lex (as the compiler would refuse it) or a marker has no partner in its group.
std::optional<MarkedSource> lex_marked(std::string_view text);

// Source text that lexes back to the same tokens, invisible groups left out (their
// contents kept): joint punctuation is glued to the punctuation after it, a lifetime's
// quote to its name, everything else is separated by a space.
std::string print_source(host::Arena& arena, host::TokenStream tokens);

// The stream with every invisible group replaced by its contents, at any depth.
host::TokenStream flatten_invisible(host::Arena& arena, host::TokenStream tokens);

// Equality of kinds, texts, delimiters, and of the spacing where it means something: a
// joint punctuation character before another one (not a quote, which starts a lifetime or
// character) or a quote before an identifier.
bool same_meaning(host::TokenStream a, host::TokenStream b);

}  // namespace vesk::fuzz
