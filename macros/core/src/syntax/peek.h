// Peeks that several parsers share.
#pragma once

#include <cstddef>

#include "syntax/parse_stream.h"

namespace vesk::syntax {

// A `:` that does not start `::`.
bool peek_single_colon(const ParseStream& s, size_t n = 0);

// `!` (not `!=`) followed by a delimited group: the rest of a macro invocation after its path.
bool peek_macro_bang(const ParseStream& s, size_t n = 0);

}  // namespace vesk::syntax
