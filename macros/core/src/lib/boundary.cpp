// The one `extern "C"` entry point of the core. Nothing thrown inside the core gets past
// it: every failure becomes an internal-failure answer that the binding reports.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "host/codec.h"
#include "host/error.h"
#include "lib/entry.h"
#include "lib/limits.h"
#include "lib/sendable.h"
#include "syntax/parse.h"

namespace {

using vesk::host::DecodedInput;
using vesk::host::Mode;
using vesk::host::TokenStream;
using vesk::host::TokenTree;

// A deep copy of `stream` made of new trees, so the encoder sends every token as new (but
// `$crate`).
TokenStream rebuild(const TokenStream& stream, size_t depth) {
  if (depth > vesk::host::kMaxCodecDepth) throw vesk::host::CodecError{"nesting too deep"};
  TokenStream out;
  out.reserve(stream.size());
  for (const TokenTree& t : stream) {
    TokenTree copy = t;
    // A macro's `$crate` goes back as the compiler sent it: no new identifier has that text.
    if (!t.is_ident("$crate")) copy.origin = vesk::host::kNoOrigin;
    if (copy.is_group()) copy.stream = rebuild(t.stream, depth + 1);
    out.push(std::move(copy));
  }
  return out;
}

// The item parsed as a complete function and printed back; the item itself when it does
// not parse. Measures the parser against other parsing stacks.
TokenStream reparse(const TokenStream& item) {
  try {
    vesk::syntax::ParseContext ctx;
    vesk::syntax::ParseStream s(item, vesk::host::Span::call_site(), ctx);
    vesk::syntax::NodePtr fn = vesk::syntax::parse_item_fn(s);
    s.check_empty();
    return vesk::syntax::print(*fn);
  } catch (const vesk::host::Error&) {
    return item;
  }
}

std::vector<uint8_t> answer(const uint8_t* in, size_t in_len) {
  try {
    // Measured before anything is built, so that input past a limit costs little.
    const vesk::host::InputShape shape = vesk::host::measure_input(in, in_len);
    if (std::optional<TokenStream> refusal = vesk::lib::refuse_oversized(shape)) {
      return vesk::host::encode_output_then_references(*refusal, shape.item_roots);
    }
    DecodedInput input = vesk::host::decode_input(in, in_len);
    if (std::optional<std::string> problem = vesk::lib::unsendable_token(input)) {
      return vesk::host::encode_failure("malformed token buffer: " + *problem);
    }
    switch (input.mode) {
      case Mode::Instrument:
        return vesk::host::encode_output(vesk::lib::instrument(input.args, input.item), input);
      case Mode::Copy: return vesk::host::encode_output(rebuild(input.item, 0), input);
      case Mode::InternalError: throw std::runtime_error("internal error forced by a test");
      case Mode::Reparse: return vesk::host::encode_output(reparse(input.item), input);
      case Mode::MalformedOutput:
        // A reference to an input tree that does not exist.
        return {0, 1, 0, 0, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    }
    return vesk::host::encode_failure("unknown mode");
  } catch (const vesk::host::CodecError& e) {
    return vesk::host::encode_failure("malformed token buffer: " + e.message);
  } catch (const vesk::host::Error& e) {
    // Errors in the user's input are rendered by the entry; one escaping to here is a bug.
    return vesk::host::encode_failure(std::string("unhandled error: ") + e.message());
  } catch (const std::bad_alloc&) {
    return vesk::host::encode_failure("out of memory");
  } catch (const std::exception& e) {
    return vesk::host::encode_failure(e.what());
  } catch (...) {
    return vesk::host::encode_failure("unknown exception");
  }
}

}  // namespace

extern "C" {

// Expands one macro call. On return `*out` points to a buffer of `*out_len` bytes owned by
// the core, to be released with `vesk_core_free`. Returns 0, or 1 when not even the
// failure answer could be allocated (then `*out` is null).
int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len) noexcept {
  *out = nullptr;
  *out_len = 0;
  try {
    std::vector<uint8_t> buf = answer(in, in_len);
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

void vesk_core_free(uint8_t* buf) noexcept { std::free(buf); }

}  // extern "C"
