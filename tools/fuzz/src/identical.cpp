/*
 * Walks both streams in step and stops at the first difference; for a group it also compares the
 * two delimiter spans before descending into the contents.
 */
#include "identical.h"

namespace vesk::fuzz {

bool identical(host::TokenStream a, host::TokenStream b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const host::TokenTree& x = a[i];
    const host::TokenTree& y = b[i];
    if (!host::same_tokens(x, y) || !(x.span == y.span)) return false;
    if (x.is_group() && (!(x.open == y.open) || !(x.close == y.close) || !identical(x.stream, y.stream))) {
      return false;
    }
  }
  return true;
}

}  // namespace vesk::fuzz
