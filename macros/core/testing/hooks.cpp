// The boundary's test modes, behind an entry point of their own that only the project's
// tests reach (the binding's `test-hooks` feature): copying every token as a new one, a
// forced internal error, a malformed answer, and the parser's print-back for benchmarks.
#include <stdexcept>

#include "host/error.h"
#include "lib/boundary.h"
#include "lib/entry.h"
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

std::vector<uint8_t> test_mode_answer(const DecodedInput& input) {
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
}

}  // namespace

// As `vesk_core_expand`, for every mode.
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept {
  return vesk::lib::deliver(in, in_len, out, out_len, test_mode_answer);
}
