#include "entry/reading.h"

namespace vesk::entry {

using host::Delimiter;
using host::TokenStream;
using host::TokenTree;

namespace {

// Raw or not: `r#async` is no keyword, but a conservative answer costs only time.
bool is_word(const TokenTree& t, host::Str word) { return t.is_ident() && t.text == word; }

// At the body's top level: the start of an inner attribute (`#!`), or a word that begins an
// async block or ends the `Box::pin` path.
bool shapes_expansion(TokenStream body) {
  for (size_t i = 0; i < body.size(); ++i) {
    const TokenTree& t = body[i];
    if (t.is_punct('#') && i + 1 < body.size() && body[i + 1].is_punct('!')) return true;
    if (is_word(t, "async") || is_word(t, "pin")) return true;
  }
  return false;
}

}  // namespace

bool needs_precise_reading(TokenStream item) {
  // A function item that parses ends with its body. An item that ends otherwise (a body
  // that a macro handed over as `$body:block`, in an invisible group, among them) fails the
  // precise reading, and the lenient reading decides.
  if (item.empty() || !item.back().is_group(Delimiter::Brace)) return false;
  return shapes_expansion(item.back().stream);
}

}  // namespace vesk::entry
