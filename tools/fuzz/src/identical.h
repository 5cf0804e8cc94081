// Token streams equal in every respect the compiler sees: tokens, spacing, delimiters and
// every span, at any depth.
#pragma once

#include "host/token.h"

namespace vesk::fuzz {

bool identical(host::TokenStream a, host::TokenStream b);

}  // namespace vesk::fuzz
