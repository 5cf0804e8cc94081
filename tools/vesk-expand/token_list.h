// A neutral listing of a token stream, one token per line, in the form the compiler's
// own token dump uses (tests/token_dump.rs), so the lexer can be compared with the compiler.
#pragma once

#include <string>

#include "host/token.h"

namespace vesk::tools {

// `ident NAME`, `punct C joint|alone`, `literal TEXT`, `group D` ... `end D` with D one of
// `(` `[` `{` `none`; nested tokens indented by two spaces per level.
std::string token_list(host::TokenStream tokens);

}  // namespace vesk::tools
