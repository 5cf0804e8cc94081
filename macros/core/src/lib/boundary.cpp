// The one `extern "C"` entry point of the core. Nothing thrown inside the core gets past
// it: every failure becomes an internal-failure answer that the binding reports.
#include "lib/boundary.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "host/error.h"
#include "lib/entry.h"
#include "lib/limits.h"
#include "lib/sendable.h"

namespace vesk::lib {
namespace {

std::vector<uint8_t> answer_or_failure(const uint8_t* in, size_t in_len, Answer answer) {
  try {
    // Measured before anything is built, so that input past a limit costs little.
    const host::InputShape shape = host::measure_input(in, in_len);
    if (std::optional<host::TokenStream> refusal = refuse_oversized(shape)) {
      return host::encode_output_then_references(*refusal, shape.item_roots);
    }
    const host::DecodedInput input = host::decode_input(in, in_len);
    if (std::optional<std::string> problem = unsendable_token(input)) {
      return host::encode_failure("malformed token buffer: " + *problem);
    }
    return answer(input);
  } catch (const host::CodecError& e) {
    return host::encode_failure("malformed token buffer: " + e.message);
  } catch (const host::Error& e) {
    // Errors in the user's input are rendered by the entry; one escaping to here is a bug.
    return host::encode_failure(std::string("unhandled error: ") + e.message());
  } catch (const std::bad_alloc&) {
    return host::encode_failure("out of memory");
  } catch (const std::exception& e) {
    return host::encode_failure(e.what());
  } catch (...) {
    return host::encode_failure("unknown exception");
  }
}

std::vector<uint8_t> instrument_answer(const host::DecodedInput& input) {
  if (input.mode != host::Mode::Instrument) return host::encode_failure("unknown mode");
  return host::encode_output(lib::instrument(input.args, input.item), input);
}

}  // namespace

int deliver(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len,
            Answer answer) noexcept {
  *out = nullptr;
  *out_len = 0;
  try {
    std::vector<uint8_t> buf = answer_or_failure(in, in_len, answer);
    auto* mem = static_cast<uint8_t*>(std::malloc(buf.empty() ? 1 : buf.size()));
    if (mem == nullptr) return 1;
    if (!buf.empty()) std::memcpy(mem, buf.data(), buf.size());
    *out = mem;
    *out_len = buf.size();
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace vesk::lib

extern "C" {

// Expands one macro call. On return `*out` points to a buffer of `*out_len` bytes owned by
// the core, to be released with `vesk_core_free`. Returns 0, or 1 when not even the
// failure answer could be allocated (then `*out` is null).
int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len) noexcept {
  return vesk::lib::deliver(in, in_len, out, out_len, vesk::lib::instrument_answer);
}

void vesk_core_free(uint8_t* buf) noexcept { std::free(buf); }

}  // extern "C"
