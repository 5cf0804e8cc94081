/*
 * Turns the measured shape of the input into a call-site error, testing nesting before token
 * count, so input past both limits is reported for its depth alone.
 */
#include "entry/limits.h"

#include "host/error.h"

namespace vesk::entry {

host::Error input_limit_error(host::Arena& arena, const host::InputShape& shape) {
  host::Text message(arena);
  // Both comparisons are strict: 1048576 trees still pass, 1048577 are refused.
  if (shape.depth > kMaxInputNesting) {
    message << "nesting too deep for `#[instrument]`: delimiters are nested more than ";
    message.number(kMaxInputNesting) << " levels deep";
  } else if (shape.trees > kMaxInputTokens) {
    message << "too many tokens for `#[instrument]`: the arguments and the item hold more than ";
    message.number(kMaxInputTokens);
  } else {
    return host::Error();
  }
  return host::Error(arena, message.str(), host::Span::call_site());
}

}  // namespace vesk::entry
