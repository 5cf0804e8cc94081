// The one `extern "C"` entry point of the core. Nothing thrown inside the core gets past
// it: every failure becomes an internal-failure answer that the binding reports.
#include "entry/boundary.h"

#include <cstdlib>
#include <new>

#include "host/internal.h"
#include "entry/entry.h"
#include "entry/limits.h"
#include "entry/sendable.h"

namespace vesk::entry {
namespace {

void malformed(host::Arena& arena, host::Str problem, host::ByteBuffer& out) {
  host::encode_failure((host::Text(arena) << "malformed token buffer: " << problem).str(), out);
}

void answer_or_failure(const uint8_t* in, size_t in_len, Answer answer, host::ByteBuffer& out) {
  host::Arena arena;
  try {
    // Measured before anything is built, so that input past a limit costs little.
    host::InputShape shape;
    host::Str problem;
    if (!host::measure_input(arena, in, in_len, shape, problem)) {
      return malformed(arena, problem, out);
    }
    host::TokenStream refusal;
    if (refuse_oversized(arena, shape, refusal)) {
      return host::encode_output_then_references(refusal, shape.item_roots, out);
    }
    host::DecodedInput input;
    if (!host::decode_input(arena, in, in_len, input, problem)) {
      return malformed(arena, problem, out);
    }
    if (unsendable_token(input, problem)) return malformed(arena, problem, out);
    answer(arena, input, out);
  } catch (const host::InternalError& e) {
    host::encode_failure(e.message, out);
  } catch (const std::bad_alloc&) {
    host::encode_failure("out of memory", out);
  } catch (...) {
    host::encode_failure("unknown exception", out);
  }
}

void instrument_answer(host::Arena& arena, const host::DecodedInput& input,
                       host::ByteBuffer& out) {
  if (input.mode != host::wire::Mode::Instrument) return host::encode_failure("unknown mode", out);
  host::Str problem;
  if (!host::encode_output(entry::instrument(arena, input.args, input.item), input, out, problem)) {
    malformed(arena, problem, out);
  }
}

}  // namespace

int deliver(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len,
            Answer answer) noexcept {
  *out = nullptr;
  *out_len = 0;
  try {
    host::ByteBuffer buf;
    answer_or_failure(in, in_len, answer, buf);
    *out_len = buf.size();
    *out = buf.release();
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace vesk::entry

extern "C" {

// Expands one macro call. On return `*out` points to a buffer of `*out_len` bytes owned by
// the core, to be released with `vesk_core_free`. Returns 0, or 1 when not even the
// failure answer could be allocated (then `*out` is null).
int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len) noexcept {
  return vesk::entry::deliver(in, in_len, out, out_len, vesk::entry::instrument_answer);
}

void vesk_core_free(uint8_t* buf) noexcept { std::free(buf); }

}  // extern "C"
