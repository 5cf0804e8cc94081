// The flat buffers that carry token streams across the `extern "C"` boundary.
//
// Input (binding to core), little-endian:
//   header  := u32 magic "VSK1", u8 mode, u32 span_count, then stream(args), stream(item)
//   stream  := u32 count, tree * count
//   tree    := u8 tag, then
//     Group   : u8 delimiter, u32 span, u32 open, u32 close, stream
//     Ident   : u32 span, u8 raw, u32 len, bytes   (text without `r#`)
//     Punct   : u32 span, u8 char, u8 spacing
//     Literal : u32 span, u32 len, bytes
// Input trees are numbered in pre-order across both streams; that number is a tree's origin.
// Decoding copies no text: the trees' texts point into the input buffer, which must outlive
// them.
//
// Output (core to binding):
//   u8 status, then for Tokens a stream, for Failure u32 len and the message's bytes
//   entry := u8 tag, then Ident, Punct or Literal as above, or
//     Group    : u8 delimiter, u32 span, stream (a new group carries only its whole span,
//                and its stream counts entries)
//     Reference: u32 origin, meaning "the input tree with this number, unchanged"
//     Text     : u32 len, bytes: new trees at the call site written as source text, which
//                the binding hands to the compiler's lexer in one piece (host/text_run.h)
//     Contents : u32 origin, meaning "the whole contents of the input group with this
//                number, unchanged" (the binding takes the group's stream in one piece)
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/bytes.h"
#include "host/error.h"
#include "host/str.h"
#include "host/token.h"
#include "host/vec.h"

namespace vesk::host {

// The format's numbers, each named once. The binding mirrors this block in
// `macros/codec/src/wire.rs`, and `macros/tests/wire_mirror.rs` fails when the two disagree:
// every name here is `inline constexpr` or an enumerator of an `enum class`, written as a
// plain number.
namespace wire {

inline constexpr uint32_t kMagic = 0x314b5356;  // "VSK1"

enum class Mode : uint8_t {
  Instrument = 0,       // the attribute macro; the other modes serve the project's tests
                        // (testing/hooks.cpp) and only the test entry point accepts them
  Copy = 1,             // hand the item back rebuilt from new tokens (codec round trip)
  InternalError = 2,    // fail inside the core as an internal error would
  MalformedOutput = 3,  // answer with a buffer the binding must reject
  Reparse = 4,          // parse the item as a function and print it back (benchmarks)
  CopyAtCallSite = 5,   // as Copy, every token moved to the call site (sent as text)
};

enum class Status : uint8_t {
  Tokens = 0,
  Failure = 1,
};

// What an input tree or an output entry is. Input holds the first four only.
enum class Tag : uint8_t {
  Group = 0,
  Ident = 1,
  Punct = 2,
  Literal = 3,
  Reference = 4,
  Text = 5,
  Contents = 6,
};

enum class Delimiter : uint8_t {
  Parenthesis = 0,
  Brace = 1,
  Bracket = 2,
  None = 3,
};

enum class Spacing : uint8_t {
  Alone = 0,
  Joint = 1,
};

// Bytes before the first stream: magic, mode, span count.
inline constexpr size_t kInputHeaderBytes = 9;
// Bytes of the status and of the u32 after it (the stream's count or the message's length).
inline constexpr size_t kOutputHeaderBytes = 5;

// Bytes after the tag up to a tree's stream or text: what a reader checks is there before
// it reads them. Where a u32 ends them, it is the count of the stream or the length of the
// text that follows.
inline constexpr size_t kInputGroupBytes = 17;   // delimiter, span, open, close, count
inline constexpr size_t kOutputGroupBytes = 9;   // delimiter, span, count
inline constexpr size_t kIdentBytes = 9;         // span, raw, length
inline constexpr size_t kPunctBytes = 6;         // span, character, spacing
inline constexpr size_t kLiteralBytes = 8;       // span, length
inline constexpr size_t kOriginBytes = 4;        // Reference and Contents: the origin
inline constexpr size_t kTextBytes = 4;          // length

}  // namespace wire

struct DecodedInput {
  wire::Mode mode = wire::Mode::Instrument;
  uint32_t span_count = 1;
  TokenStream args;
  TokenStream item;
  // Every input tree by its origin number, for handing unchanged trees back by reference.
  const TokenTree* const* originals = nullptr;
  uint32_t original_count = 0;
};

// The trees of `data`, made in `arena`; for a malformed buffer, an error (at the call site)
// that says what is wrong with it.
Result<DecodedInput> decode_input(Arena& arena, const uint8_t* data, size_t len);

// The size of an input buffer, read without building any tree (so without recursion and in
// little memory): the number of input trees, the deepest nesting of groups (1 for a group at
// the top level), and the origin numbers of the item stream's top-level trees. An error for
// a buffer whose structure is malformed; the contents are not checked.
struct InputShape {
  size_t trees = 0;
  size_t depth = 0;
  Vec<uint32_t> item_roots;
};
Result<InputShape> measure_input(Arena& arena, const uint8_t* data, size_t len);

// Appends the answer for `stream` to `out`: a tree equal to the input tree of its origin is
// sent as a reference. The error, if any, is that of a stream nested too deeply.
Error encode_output(Arena& arena, TokenStream stream, const DecodedInput& input,
                    ByteBuffer& out);
// A token answer: `head` as new trees, then references to the input trees `origins`.
void encode_output_then_references(TokenStream head, const Vec<uint32_t>& origins,
                                   ByteBuffer& out);
// Replaces the contents of `out` with an internal-failure answer.
void encode_failure(Str message, ByteBuffer& out);

// Limit on group nesting in a buffer; deeper input is a codec error, not a stack overflow.
inline constexpr size_t kMaxCodecDepth = 4096;

}  // namespace vesk::host
