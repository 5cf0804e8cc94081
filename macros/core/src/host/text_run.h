// Generated code handed to the compiler as source text. Most of an expansion is tokens the
// core makes with the call-site span; the compiler turns a text into such tokens in one
// step (`TokenStream::from_str`, whose tokens carry the call-site span), where the binding
// would otherwise build and hand over each token on its own. A run of trees is sent as text
// only when the compiler reads that text back into the very same trees.
#pragma once

#include <cstddef>

#include "host/bytes.h"
#include "host/token.h"

namespace vesk::host {

// Runs shorter than this many tokens are sent tree by tree: below it a text costs the
// compiler more than the trees (measured on the benchmark's expansion: from 3 to 6 tokens
// the cost is flat, at 1 or at 12 it is higher).
inline constexpr size_t kMinTextRunTokens = 4;

// How many trees from `from` on form a run that may be sent as text (0 for none), and how
// many tokens they hold (groups count themselves and their contents).
size_t text_run(TokenStream s, size_t from, size_t& tokens);

// Appends the run of `count` trees from `from` as source text.
void write_text_run(TokenStream s, size_t from, size_t count, ByteBuffer& out);

}  // namespace vesk::host
