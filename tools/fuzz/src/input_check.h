// An input buffer judged from the outside, by the layout in host/codec.h and by what the
// compiler can hand a procedural macro, without the core's own decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding.h"

namespace vesk::fuzz {

struct InputVerdict {
  bool layout_ok = false;    // the layout holds and no byte is left
  bool well_formed = false;  // the layout holds, every span id is in range, no byte is left
  bool sendable = false;     // well formed, numbered as the binding numbers spans, and every
                             // token one the binding could write
  uint8_t mode = 0;
  uint32_t span_count = 0;
  SpanRule spans;            // the span ids an answer may carry
  size_t trees = 0;
  size_t depth = 0;          // deepest nesting of groups
};

InputVerdict judge_input(const uint8_t* data, size_t size);

}  // namespace vesk::fuzz
