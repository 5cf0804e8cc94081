// The expansion mode: every function, impl block and trait that carries the instrument
// attribute, at any depth, replaced by the macro's output.
#pragma once

#include <string>
#include <vector>

#include "host/arena.h"
#include "host/token.h"

namespace vesk::tools {

struct ExpandNote {
  std::string message;
  host::Span span;
};

// Functions are found with the parser; a stream that does not parse is searched at the
// token level instead (attributes followed by an item that contains `fn`, up to its body),
// so expansion never depends on the parser accepting all of the file. Each such fallback
// leaves a note. The attribute is removed as the compiler removes it: the other
// attributes stay with the item, and the macro's output is expanded in turn.
host::TokenStream expand_instrumented(host::Arena& arena, host::TokenStream file,
                                      std::vector<ExpandNote>& notes);

}  // namespace vesk::tools
