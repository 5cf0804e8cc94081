/*
 * Decides from two tokens whether an attribute is the instrument attribute, walking its path to
 * the last segment and then checking what follows.
 */
#include "instrument_attr.h"

namespace vesk::tools {

using host::Delimiter;
using host::TokenStream;
using host::TokenTree;

std::optional<TokenStream> instrument_args(const TokenTree& pound, const TokenTree& brackets) {
  if (!pound.is_punct('#') || pound.spacing == host::Spacing::Joint ||
      !brackets.is_group(Delimiter::Bracket)) {
    return std::nullopt;
  }
  const TokenStream& s = brackets.stream;
  size_t i = 0;
  auto colons = [&](size_t at) {
    return at + 1 < s.size() && s[at].is_joint_punct(':') && s[at + 1].is_punct(':');
  };
  if (colons(i)) i += 2;
  // path := ident (:: ident)*
  while (true) {
    if (i >= s.size() || !s[i].is_ident()) return std::nullopt;
    // For `vesk::instrument`, colons(1) holds at i = 0, so i moves on by 3; colons(4) then fails
    // and the last name is compared.
    const bool last = !colons(i + 1);
    if (last) {
      if (!s[i].is_ident("instrument")) return std::nullopt;
      ++i;
      break;
    }
    i += 3;
  }
  // An empty stream still means a match; only nullopt means none.
  if (i == s.size()) return TokenStream{};
  if (i + 1 == s.size() && s[i].is_group(Delimiter::Parenthesis)) return s[i].stream;
  return std::nullopt;  // `#[instrument = ...]` or trailing tokens: not a macro call
}

}  // namespace vesk::tools
