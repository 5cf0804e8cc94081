// What the `extern "C"` entry points share: every failure inside the core becomes an
// internal-failure answer, and the answer leaves the core as one malloc'ed buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/codec.h"

namespace vesk::lib {

// Computes an answer for a decoded input; may throw anything.
using Answer = std::vector<uint8_t> (*)(const host::DecodedInput& input);

// Decodes `in`, runs `answer` and hands the result out in `*out` / `*out_len` (release it
// with `vesk_core_free`). Every exception, codec errors and running out of memory included,
// becomes an internal-failure answer. Returns 0, or 1 when not even that answer could be
// allocated (then `*out` is null).
int deliver(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len,
            Answer answer) noexcept;

}  // namespace vesk::lib
