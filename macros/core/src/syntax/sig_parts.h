// Pieces of function signatures that items reuse (extern blocks, extern crates).
#pragma once

#include "syntax/parse.h"

namespace vesk::syntax {

// Abi: `extern` (Keyword) [string literal (Lit)].
Node* parse_abi(ParseStream& s);
// ReturnType: `->` Type (Type); requires the `->`.
Node* parse_return_type(ParseStream& s);

}  // namespace vesk::syntax
