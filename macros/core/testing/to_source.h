// Token streams as text, for test messages and tools.
#pragma once

#include <string>

#include "host/token.h"

namespace vesk::host {

// Renders the stream as Rust source text, one space between tokens where needed.
std::string to_source(const TokenStream& stream);

}  // namespace vesk::host
