// The boundary's test modes, behind an entry point of their own that only the project's
// tests reach (the binding's `test-hooks` feature): copying every token as a new one (also
// moved to the call site, which sends it as text), a
// forced internal error, a malformed answer, and the parser's print-back for benchmarks.
#include "host/internal.h"
#include "entry/boundary.h"
#include "entry/entry.h"
#include "syntax/parse.h"

namespace {

using vesk::host::Arena;
using vesk::host::ByteBuffer;
using vesk::host::DecodedInput;
using vesk::host::wire::Mode;
using vesk::host::TokenBuilder;
using vesk::host::TokenStream;
using vesk::host::TokenTree;

// A deep copy of `stream` made of new trees, so the encoder sends every token as new (but
// `$crate`). The decoder has bounded the nesting already.
// With `at_call_site`, every token also gets the call site's span.
TokenStream rebuild(Arena& arena, TokenStream stream, bool at_call_site) {
  TokenBuilder out(arena);
  out.reserve(stream.size());
  for (const TokenTree& t : stream) {
    TokenTree copy = t;
    // A macro's `$crate` goes back as the compiler sent it: no new identifier has that text.
    if (!t.is_ident("$crate")) {
      copy.origin = vesk::host::kNoOrigin;
      if (at_call_site) copy.span = copy.open = copy.close = vesk::host::Span::call_site();
    }
    if (copy.is_group()) copy.stream = rebuild(arena, t.stream, at_call_site);
    out.push(copy);
  }
  return out.stream();
}

// The item parsed as a complete function and printed back; the item itself when it does
// not parse. Measures the parser against other parsing stacks.
TokenStream reparse(Arena& arena, TokenStream item) {
  vesk::syntax::ParseContext ctx(arena);
  vesk::syntax::ParseStream s(item, vesk::host::Span::call_site(), ctx);
  vesk::syntax::Node* fn = vesk::syntax::parse_item_fn(s);
  if (!fn || !s.check_empty()) return item;
  vesk::host::TokenBuilder out(arena);
  vesk::syntax::print(*fn, out);
  return out.stream();
}

void encode(Arena& arena, TokenStream stream, const DecodedInput& input, ByteBuffer& out) {
  vesk::entry::encode_answer(arena, stream, input, out);
}

void test_mode_answer(Arena& arena, const DecodedInput& input, ByteBuffer& out) {
  switch (input.mode) {
    case Mode::Instrument:
      return encode(arena, vesk::entry::instrument(arena, input.args, input.item), input, out);
    case Mode::Copy: return encode(arena, rebuild(arena, input.item, false), input, out);
    case Mode::CopyAtCallSite:
      return encode(arena, rebuild(arena, input.item, true), input, out);
    case Mode::InternalError: vesk::host::internal_error("internal error forced by a test");
    case Mode::Reparse: return encode(arena, reparse(arena, input.item), input, out);
    case Mode::MalformedOutput: {
      // A reference to an input tree that does not exist.
      out.u8(static_cast<uint8_t>(vesk::host::wire::Status::Tokens));
      out.u32(1);
      out.u8(static_cast<uint8_t>(vesk::host::wire::Tag::Reference));
      out.u32(0x7fffffff);
      return;
    }
  }
  vesk::host::encode_failure("unknown mode", out);
}

}  // namespace

// As `vesk_core_expand`, for every mode.
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept {
  return vesk::entry::deliver(in, in_len, out, out_len, test_mode_answer);
}
