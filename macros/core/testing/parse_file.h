// Parsing a whole source file, which only tests and tools do: the macro parses one item.
#pragma once

#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

// File: inner attributes (Attr), then items (Item), to the end; null with the error
// recorded when it does not parse.
Node* parse_file(ParseStream& s);

}  // namespace vesk::syntax
