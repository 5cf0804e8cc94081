// Ways into the syntax layer that only tests and tools take: a node printed to a stream of
// its own, the inner-attribute check.
#pragma once

#include "host/token.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

// The node's tokens, as `print` appends them.
host::TokenStream print(const Node& node);
bool is_inner_attribute(const Node& attribute);

}  // namespace vesk::syntax
