// What the `extern "C"` entry points share: the input is measured, checked and decoded into
// the call's arena, every failure inside the core becomes an internal-failure answer, and
// the answer leaves the core as one malloc'ed buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/bytes.h"
#include "host/codec.h"

namespace vesk::entry {

// Writes the answer for a decoded input to `out`; may throw (an internal error, running out
// of memory).
using Answer = void (*)(host::Arena& arena, const host::DecodedInput& input, host::ByteBuffer& out);

// Decodes `in`, runs `answer` and hands the result out in `*out` / `*out_len` (release it
// with `vesk_core_free`). Every exception, codec errors and running out of memory included,
// becomes an internal-failure answer. Returns 0, or 1 when not even that answer could be
// allocated (then `*out` is null).
int deliver(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len,
            Answer answer) noexcept;

}  // namespace vesk::entry
