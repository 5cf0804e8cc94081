// How much input the macro takes. Past a limit the answer is one clear error at the
// attribute, and the user's item as it was, instead of a compiler that runs out of memory
// or stack.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/codec.h"
#include "host/error.h"

namespace vesk::entry {

// Token trees in the arguments and the item together (a group counts once). About 3.5 MB of
// source; real functions stay far below it.
inline constexpr size_t kMaxInputTokens = size_t{1} << 20;
// Groups nested in one another.
inline constexpr size_t kMaxInputNesting = host::kMaxCodecDepth;

// For an impl block or a trait, what its expansion may hold: per instrumented function, the
// argument list's token trees (groups counted with their contents), which each function's
// expansion copies, and kBlockTreesPerFunction for the rest of it. About as much memory as
// the largest function takes (a few thousand functions without arguments).
inline constexpr size_t kMaxBlockExpansion = kMaxInputTokens;
inline constexpr size_t kBlockTreesPerFunction = 256;

// The error, at the call site, that refuses input of this shape; empty when the input is
// within the limits.
host::Error input_limit_error(host::Arena& arena, const host::InputShape& shape);

}  // namespace vesk::entry
