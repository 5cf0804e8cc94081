/*
 * Turns input that nests too deeply or holds too many tokens into a compile error at the call
 * site, or returns nothing when it fits.
 */
#include "lib/limits.h"

#include <string>

#include "host/error.h"

namespace vesk::lib {

std::optional<host::TokenStream> refuse_oversized(const host::InputShape& shape) {
  std::string message;
  // Input exactly at a limit passes; when both are exceeded, only the nesting is reported.
  if (shape.depth > kMaxInputNesting) {
    message = "nesting too deep for `#[instrument]`: delimiters are nested more than " +
              std::to_string(kMaxInputNesting) + " levels deep";
  } else if (shape.trees > kMaxInputTokens) {
    message = "too many tokens for `#[instrument]`: the arguments and the item hold more than " +
              std::to_string(kMaxInputTokens);
  } else {
    return std::nullopt;
  }
  return host::Error(message, host::Span::call_site()).to_compile_error();
}

}  // namespace vesk::lib
