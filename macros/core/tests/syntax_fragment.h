// Token streams as a macro passes its fragments on: the compiler wraps a `$x:ty`, `$x:path`,
// `$x:lifetime`, `$x:vis` or `$x:meta` in an invisible (none-delimited) group.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "host/token.h"
#include "testing/test_arena.h"

namespace vesk::syntax::testing {

// `tokens` with each top-level range [first, last) wrapped in its own invisible group; the
// ranges are in order and do not overlap. Group spans are numbered from 1000.
inline host::TokenStream wrap_fragments(host::TokenStream tokens,
                                        std::initializer_list<std::pair<size_t, size_t>> ranges) {
  host::TokenBuilder out(host::test_arena());
  size_t i = 0;
  uint32_t span = 1000;
  for (auto [first, last] : ranges) {
    if (first < i || last < first || last > tokens.size()) throw std::out_of_range("fragment");
    for (; i < first; ++i) out.push(tokens[i]);
    host::TokenBuilder group(host::test_arena());
    for (; i < last; ++i) group.push(tokens[i]);
    out.push(host::TokenTree::group(host::Delimiter::None, group.stream(), host::Span{span++}));
  }
  for (; i < tokens.size(); ++i) out.push(tokens[i]);
  return out.stream();
}

}  // namespace vesk::syntax::testing
