// The flat buffers that carry token streams across the `extern "C"` boundary.
//
// Input (binding to core), little-endian:
//   u32 magic "VSK1", u8 mode, u32 span_count, stream(args), stream(item)
//   stream  := u32 count, tree * count
//   tree    := u8 kind, then
//     group   (0): u8 delimiter, u32 span, u32 open, u32 close, stream
//     ident   (1): u32 span, u8 raw, u32 len, bytes   (text without `r#`)
//     punct   (2): u32 span, u8 char, u8 spacing
//     literal (3): u32 span, u32 len, bytes
// Input trees are numbered in pre-order across both streams; that number is a tree's origin.
// Decoding copies no text: the trees' texts point into the input buffer, which must outlive
// them.
//
// Output (core to binding):
//   u8 status (0 = tokens follow, 1 = internal failure: u32 len, message bytes), stream
//   entry := u8 kind, then group/ident/punct/literal as above except that a new group
//   carries only its whole span (its stream counts entries), or
//     reference (4): u32 origin, meaning "the input tree with this number, unchanged", or
//     text (5): u32 len, bytes: new trees at the call site written as source text, which
//               the binding hands to the compiler's lexer in one piece (host/text_run.h),
//     contents (6): u32 origin, meaning "the whole contents of the input group with this
//               number, unchanged" (the binding takes the group's stream in one piece).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/bytes.h"
#include "host/str.h"
#include "host/token.h"
#include "host/vec.h"

namespace vesk::host {

inline constexpr uint32_t kInputMagic = 0x314b5356;  // "VSK1"

enum class Mode : uint8_t {
  Instrument = 0,      // the attribute macro; the other modes serve the project's tests
                       // (testing/hooks.cpp) and only the test entry point accepts them
  Copy = 1,            // hand the item back rebuilt from new tokens (codec round trip)
  InternalError = 2,   // fail inside the core as an internal error would
  MalformedOutput = 3, // answer with a buffer the binding must reject
  Reparse = 4,         // parse the item as a function and print it back (benchmarks)
  CopyAtCallSite = 5   // as Copy, every token moved to the call site (sent as text)
};

struct DecodedInput {
  Mode mode = Mode::Instrument;
  uint32_t span_count = 1;
  TokenStream args;
  TokenStream item;
  // Every input tree by its origin number, for handing unchanged trees back by reference.
  const TokenTree* const* originals = nullptr;
  uint32_t original_count = 0;
};

// Decodes `data` into `out`, the trees in `arena`; on a malformed buffer returns false and
// sets `problem`.
bool decode_input(Arena& arena, const uint8_t* data, size_t len, DecodedInput& out,
                  Str& problem);

// The size of an input buffer, read without building any tree (so without recursion and in
// little memory): the number of input trees, the deepest nesting of groups (1 for a group at
// the top level), and the origin numbers of the item stream's top-level trees. Returns false
// (with `problem`) for a buffer whose structure is malformed; the contents are not checked.
struct InputShape {
  size_t trees = 0;
  size_t depth = 0;
  Vec<uint32_t> item_roots;
};
bool measure_input(Arena& arena, const uint8_t* data, size_t len, InputShape& shape,
                   Str& problem);

// Appends the answer for `stream` to `out`: a tree equal to the input tree of its origin is
// sent as a reference. Returns false (with `problem`) for a stream nested too deeply.
bool encode_output(TokenStream stream, const DecodedInput& input, ByteBuffer& out,
                   Str& problem);
// A token answer: `head` as new trees, then references to the input trees `origins`.
void encode_output_then_references(TokenStream head, const Vec<uint32_t>& origins,
                                   ByteBuffer& out);
// Replaces the contents of `out` with an internal-failure answer.
void encode_failure(Str message, ByteBuffer& out);

// Limit on group nesting in a buffer; deeper input is a codec error, not a stack overflow.
inline constexpr size_t kMaxCodecDepth = 4096;

}  // namespace vesk::host
