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

void answer_or_failure(const uint8_t* in, size_t in_len, Answer answer, host::ByteBuffer& out) {
  host::Arena arena;
  try {
    // Measured before anything is built, so that input past a limit costs little.
    const host::Result<host::InputShape> shape = host::measure_input(arena, in, in_len);
    if (!shape) return encode_malformed(arena, shape.error(), out);
    if (const host::Error refusal = input_limit_error(arena, *shape)) {
      return host::encode_output_then_references(refusal.to_compile_error(arena),
                                                 shape->item_roots, out);
    }
    const host::Result<host::DecodedInput> input = host::decode_input(arena, in, in_len);
    if (!input) return encode_malformed(arena, input.error(), out);
    if (const host::Error e = unsendable_token_error(arena, *input)) {
      return encode_malformed(arena, e, out);
    }
    answer(arena, *input, out);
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
  encode_answer(arena, entry::instrument(arena, input.args, input.item), input, out);
}

}  // namespace

void encode_malformed(host::Arena& arena, const host::Error& problem, host::ByteBuffer& out) {
  host::encode_failure(
      (host::Text(arena) << "malformed token buffer: " << problem.message()).str(), out);
}

void encode_answer(host::Arena& arena, host::TokenStream tokens, const host::DecodedInput& input,
                   host::ByteBuffer& out) {
  if (const host::Error e = host::encode_output(arena, tokens, input, out)) {
    encode_malformed(arena, e, out);
  }
}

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
