// Recognising the instrument attribute in tokens: `#[instrument]`, `#[instrument(...)]`, or
// the same through any path whose last segment is `instrument` (`#[vesk::instrument]`,
// `#[::vesk::instrument(...)]`).
#pragma once

#include <optional>

#include "host/token.h"

namespace vesk::tools {

// For the tokens `#` and the bracket group of an outer attribute: the attribute's
// arguments (the tokens inside its parentheses, empty without them) when it is the
// instrument attribute, nullopt otherwise.
std::optional<host::TokenStream> instrument_args(const host::TokenTree& pound,
                                                 const host::TokenTree& brackets);

}  // namespace vesk::tools
