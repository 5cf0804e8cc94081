// Ways into the syntax layer that only tests and tools take: a node printed to a stream of
// its own, the expression parse without struct literals on its own, the inner-attribute
// check.
#pragma once

#include "host/token.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

// The node's tokens, as `print` appends them.
host::TokenStream print(const Node& node);
// An expression in which a struct literal may not stand unparenthesised (the condition of
// `if` and `while`, the scrutinee of `match`, the iterator of `for`).
Node* parse_expr_no_struct(ParseStream& s);
bool is_inner_attribute(const Node& attribute);

}  // namespace vesk::syntax
