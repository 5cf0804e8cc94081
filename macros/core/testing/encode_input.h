// The host binding's side of the buffer codec, for tests and tools that run the core
// without a compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/codec.h"
#include "host/token.h"

namespace vesk::host {

// An input buffer as the binding builds it (layout in host/codec.h), with the spans the
// trees carry; `span_count` must exceed every id used.
std::vector<uint8_t> encode_input(wire::Mode mode, TokenStream args, TokenStream item,
                                  uint32_t span_count);

// The instrument buffer of `fn f() { ((( ... x ... ))) }` with `depth` groups nested in all,
// the body's braces included, written out byte by byte: `encode_input` refuses to write
// nesting that the decoder refuses, and this shows the refusal.
std::vector<uint8_t> nested_function_input(size_t depth);

}  // namespace vesk::host
