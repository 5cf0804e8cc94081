// Prints a token stream as Rust source text that lexes back to the same tokens, laid out
// for reading: statements and items on their own lines, brace groups indented.
#pragma once

#include <string>

#include "host/token.h"

namespace vesk::tools {

std::string print_rust(host::TokenStream tokens);

}  // namespace vesk::tools
