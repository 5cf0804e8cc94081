// What the `extern "C"` entry points share: the input is measured, checked and decoded into
// the call's arena, every failure inside the core becomes an internal-failure answer, and
// the answer leaves the core as one malloc'ed buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/bytes.h"
#include "host/codec.h"
#include "host/error.h"
#include "host/token.h"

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

// What an Answer writes: `tokens`, or the failure answer when they cannot be encoded.
void encode_answer(host::Arena& arena, host::TokenStream tokens, const host::DecodedInput& input,
                   host::ByteBuffer& out);
// The failure answer for a buffer the binding could not have written, `problem` saying why.
void encode_malformed(host::Arena& arena, const host::Error& problem, host::ByteBuffer& out);

}  // namespace vesk::entry
