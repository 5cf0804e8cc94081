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
//
// Output (core to binding):
//   u8 status (0 = tokens follow, 1 = internal failure: u32 len, message bytes), stream
//   tree := u8 kind, then group/ident/punct/literal as above except that a new group
//   carries only its whole span, or
//     reference (4): u32 origin, meaning "the input tree with this number, unchanged".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace vesk::host {

inline constexpr uint32_t kInputMagic = 0x314b5356;  // "VSK1"

enum class Mode : uint8_t {
  Instrument = 0,      // the attribute macro; the other modes serve the project's tests
                       // (testing/hooks.cpp) and only the test entry point accepts them
  Copy = 1,            // hand the item back rebuilt from new tokens (codec round trip)
  InternalError = 2,   // fail inside the core as an internal error would
  MalformedOutput = 3, // answer with a buffer the binding must reject
  Reparse = 4          // parse the item as a function and print it back (benchmarks)
};

// Thrown by the decoder; the boundary turns it into an internal failure.
struct CodecError {
  std::string message;
};

struct DecodedInput {
  Mode mode = Mode::Instrument;
  uint32_t span_count = 1;
  TokenStream args;
  TokenStream item;
  // Every input tree by its origin number, for handing unchanged trees back by reference.
  std::vector<TokenTree> originals;
};

DecodedInput decode_input(const uint8_t* data, size_t len);

// The size of an input buffer, read without building any tree (so without recursion and in
// little memory): the number of input trees, the deepest nesting of groups (1 for a group at
// the top level), and the origin numbers of the item stream's top-level trees. Throws
// CodecError for a buffer whose structure is malformed; the contents are not checked.
struct InputShape {
  size_t trees = 0;
  size_t depth = 0;
  std::vector<uint32_t> item_roots;
};
InputShape measure_input(const uint8_t* data, size_t len);

// Encodes `stream`; a tree equal to the input tree of its origin is sent as a reference.
std::vector<uint8_t> encode_output(const TokenStream& stream, const DecodedInput& input);
std::vector<uint8_t> encode_failure(std::string_view message);
// A token answer: `head` as new trees, then references to the input trees `origins`.
std::vector<uint8_t> encode_output_then_references(const TokenStream& head,
                                                   const std::vector<uint32_t>& origins);

// Limit on group nesting in a buffer; deeper input is a codec error, not a stack overflow.
inline constexpr size_t kMaxCodecDepth = 4096;

}  // namespace vesk::host
