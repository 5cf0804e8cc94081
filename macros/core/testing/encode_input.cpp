/*
 * Serializes token trees into a flat byte buffer: a header of magic, mode and span count, then the
 * argument stream and the item stream. Each stream is a tree count followed by its trees, and a
 * group's contents are again such a stream, so nothing marks an end. A second builder emits the
 * same layout by hand for one deeply nested function, with a loop in place of recursion.
 */
#include "testing/encode_input.h"

namespace vesk::host {
namespace {

void put_u32(std::vector<uint8_t>& buf, uint32_t v) {
  // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_text(std::vector<uint8_t>& buf, Str s) {
  // The length counts bytes, not characters, and no terminator follows the text.
  put_u32(buf, static_cast<uint32_t>(s.size()));
  buf.insert(buf.end(), s.begin(), s.end());
}

void put_tag(std::vector<uint8_t>& buf, wire::Tag tag) { buf.push_back(static_cast<uint8_t>(tag)); }

// The tag of a tree of this kind.
wire::Tag tag_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::Group: return wire::Tag::Group;
    case TokenKind::Ident: return wire::Tag::Ident;
    case TokenKind::Punct: return wire::Tag::Punct;
    case TokenKind::Literal: return wire::Tag::Literal;
  }
  return wire::Tag::Literal;
}

// Recurses once per group level, so stack use grows with the nesting of the input.
void put_stream(std::vector<uint8_t>& buf, TokenStream s) {
  put_u32(buf, static_cast<uint32_t>(s.size()));
  for (const TokenTree& t : s) {
    put_tag(buf, tag_of(t.kind));
    switch (t.kind) {
      case TokenKind::Group:
        buf.push_back(static_cast<uint8_t>(t.delimiter));
        put_u32(buf, t.span.id);
        put_u32(buf, t.open.id);
        put_u32(buf, t.close.id);
        put_stream(buf, t.stream);
        break;
      case TokenKind::Ident:
        put_u32(buf, t.span.id);
        buf.push_back(t.raw ? 1 : 0);
        put_text(buf, t.text);
        break;
      case TokenKind::Punct:
        put_u32(buf, t.span.id);
        buf.push_back(static_cast<uint8_t>(t.ch));
        buf.push_back(static_cast<uint8_t>(t.spacing));
        break;
      case TokenKind::Literal:
        put_u32(buf, t.span.id);
        put_text(buf, t.text);
        break;
    }
  }
}

}  // namespace

std::vector<uint8_t> encode_input(wire::Mode mode, TokenStream args, TokenStream item,
                                  uint32_t span_count) {
  std::vector<uint8_t> buf;
  put_u32(buf, wire::kMagic);
  buf.push_back(static_cast<uint8_t>(mode));
  put_u32(buf, span_count);
  put_stream(buf, args);
  put_stream(buf, item);
  return buf;
}

std::vector<uint8_t> nested_function_input(size_t depth) {
  std::vector<uint8_t> b;
  put_u32(b, wire::kMagic);
  b.push_back(static_cast<uint8_t>(wire::Mode::Instrument));
  put_u32(b, 2);  // span ids 0 and 1
  put_u32(b, 0);  // no arguments
  // This count holds for depth 0 too, where `x` itself becomes the fourth tree.
  put_u32(b, 4);  // `fn`, `f`, `()`, `{...}`
  auto ident = [&](Str text) {
    put_tag(b, wire::Tag::Ident);
    put_u32(b, 1);
    b.push_back(0);  // not raw
    put_text(b, text);
  };
  auto group = [&](Delimiter delimiter, uint32_t trees) {
    put_tag(b, wire::Tag::Group);
    b.push_back(static_cast<uint8_t>(delimiter));
    for (int i = 0; i < 3; ++i) put_u32(b, 1);  // the group's spans
    put_u32(b, trees);
  };
  ident("fn");
  ident("f");
  group(Delimiter::Parenthesis, 0);
  // Only group headers are written, each announcing one tree: depth 3 gives `{`, `(`, `(`, and the
  // `x` after the loop fills the innermost. The counts close the groups, so no closing bytes
  // follow.
  for (size_t i = 0; i < depth; ++i) group(i == 0 ? Delimiter::Brace : Delimiter::Parenthesis, 1);
  ident("x");
  return b;
}

}  // namespace vesk::host
