#include "host/codec.h"

#include <algorithm>
#include <cstring>

namespace vesk::host {
namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  uint32_t u32() {
    need(4);
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 |
                 static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  std::string_view bytes(uint32_t n) {
    need(n);
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  bool at_end() const { return pos_ == len_; }
  size_t remaining() const { return len_ - pos_; }

 private:
  void need(size_t n) {
    if (len_ - pos_ < n) throw CodecError{"input buffer ends inside a token"};
  }
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
};

// The fewest bytes a tree takes in a buffer (a punctuation character).
constexpr size_t kMinTreeBytes = 7;

class Decoder {
 public:
  Decoder(Reader& r, DecodedInput& out)
      : r_(r), out_(out), reservable_(r.remaining() / kMinTreeBytes) {}

  TokenStream stream(size_t depth) {
    if (depth > kMaxCodecDepth) throw CodecError{"token groups are nested too deeply"};
    const uint32_t count = r_.u32();
    TokenStream s;
    // A count is only a hint: what is reserved, at this level and all open ones together,
    // stays within what the rest of the buffer could fill, whatever the counts claim.
    const size_t n = std::min({size_t{count}, reservable_, r_.remaining() / kMinTreeBytes});
    s.reserve(n);
    reservable_ -= n;
    for (uint32_t i = 0; i < count; ++i) s.push(tree(depth));
    return s;
  }

 private:
  Span span() {
    const uint32_t id = r_.u32();
    if (id >= out_.span_count) throw CodecError{"span id out of range"};
    return Span{id};
  }

  TokenTree tree(size_t depth) {
    const uint32_t origin = static_cast<uint32_t>(out_.originals.size());
    out_.originals.emplace_back();  // reserved; filled after the tree is complete
    TokenTree t;
    switch (r_.u8()) {
      case 0: {
        const uint8_t d = r_.u8();
        if (d > 3) throw CodecError{"unknown delimiter"};
        const Span whole = span(), open = span(), close = span();
        t = TokenTree::group(static_cast<Delimiter>(d), stream(depth + 1), {whole, open, close});
        break;
      }
      case 1: {
        const Span s = span();
        const uint8_t raw = r_.u8();
        const uint32_t n = r_.u32();
        t = TokenTree::ident(r_.bytes(n), s, raw != 0);
        if (t.text.empty()) throw CodecError{"empty identifier"};
        break;
      }
      case 2: {
        const Span s = span();
        const char ch = static_cast<char>(r_.u8());
        const uint8_t spacing = r_.u8();
        if (spacing > 1) throw CodecError{"unknown spacing"};
        t = TokenTree::punct(ch, static_cast<Spacing>(spacing), s);
        break;
      }
      case 3: {
        const Span s = span();
        const uint32_t n = r_.u32();
        t = TokenTree::literal(r_.bytes(n), s);
        break;
      }
      default: throw CodecError{"unknown token kind"};
    }
    t.origin = origin;
    out_.originals[origin] = t;
    return t;
  }

  Reader& r_;
  DecodedInput& out_;
  size_t reservable_;  // trees that may still be reserved ahead of reading them
};

// Skips a tree's fields after its kind byte; returns the child count of a group, else 0.
uint32_t skip_tree(Reader& r, uint8_t kind) {
  switch (kind) {
    case 0:
      r.u8();
      r.bytes(12);
      return r.u32();
    case 1:
      r.bytes(5);
      r.bytes(r.u32());
      return 0;
    case 2: r.bytes(6); return 0;
    case 3:
      r.bytes(4);
      r.bytes(r.u32());
      return 0;
    default: throw CodecError{"unknown token kind"};
  }
}

class Writer {
 public:
  void u8(uint8_t v) { buf.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) buf.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void bytes(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    buf.insert(buf.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> buf;
};

bool unchanged(const TokenTree& t, const DecodedInput& in) {
  if (t.origin == kNoOrigin || t.origin >= in.originals.size()) return false;
  const TokenTree& o = in.originals[t.origin];
  if (o.kind != t.kind || !(o.span == t.span)) return false;
  switch (t.kind) {
    case TokenKind::Group:
      return o.delimiter == t.delimiter && o.stream.identity() == t.stream.identity() &&
             o.open == t.open && o.close == t.close;
    case TokenKind::Ident: return o.raw == t.raw && o.text == t.text;
    case TokenKind::Literal: return o.text == t.text;
    case TokenKind::Punct: return o.ch == t.ch && o.spacing == t.spacing;
  }
  return false;
}

void write_stream(Writer& w, const TokenStream& s, const DecodedInput& in, size_t depth) {
  if (depth > kMaxCodecDepth) throw CodecError{"token groups are nested too deeply"};
  w.u32(static_cast<uint32_t>(s.size()));
  for (const TokenTree& t : s) {
    if (unchanged(t, in)) {
      w.u8(4);
      w.u32(t.origin);
      continue;
    }
    switch (t.kind) {
      case TokenKind::Group:
        w.u8(0);
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.span.id);
        write_stream(w, t.stream, in, depth + 1);
        break;
      case TokenKind::Ident:
        w.u8(1);
        w.u32(t.span.id);
        w.u8(t.raw ? 1 : 0);
        w.bytes(t.text);
        break;
      case TokenKind::Punct:
        w.u8(2);
        w.u32(t.span.id);
        w.u8(static_cast<uint8_t>(t.ch));
        w.u8(static_cast<uint8_t>(t.spacing));
        break;
      case TokenKind::Literal:
        w.u8(3);
        w.u32(t.span.id);
        w.bytes(t.text);
        break;
    }
  }
}

}  // namespace

DecodedInput decode_input(const uint8_t* data, size_t len) {
  if (data == nullptr && len != 0) throw CodecError{"null input buffer"};
  Reader r(data, len);
  DecodedInput out;
  if (r.u32() != kInputMagic) throw CodecError{"input buffer has the wrong magic number"};
  const uint8_t mode = r.u8();
  if (mode > 4) throw CodecError{"unknown mode"};
  out.mode = static_cast<Mode>(mode);
  out.span_count = r.u32();
  if (out.span_count == 0) throw CodecError{"no call-site span"};
  Decoder d(r, out);
  out.args = d.stream(0);
  out.item = d.stream(0);
  if (!r.at_end()) throw CodecError{"trailing bytes after the item stream"};
  return out;
}

InputShape measure_input(const uint8_t* data, size_t len) {
  if (data == nullptr && len != 0) throw CodecError{"null input buffer"};
  Reader r(data, len);
  if (r.u32() != kInputMagic) throw CodecError{"input buffer has the wrong magic number"};
  if (r.u8() > 4) throw CodecError{"unknown mode"};
  if (r.u32() == 0) throw CodecError{"no call-site span"};
  InputShape shape;
  for (int stream = 0; stream < 2; ++stream) {
    std::vector<uint32_t> open{r.u32()};  // trees left in each open stream, outermost first
    while (!open.empty()) {
      if (open.back() == 0) {
        open.pop_back();
        continue;
      }
      --open.back();
      if (stream == 1 && open.size() == 1) {
        shape.item_roots.push_back(static_cast<uint32_t>(shape.trees));
      }
      ++shape.trees;
      const uint8_t kind = r.u8();
      const uint32_t children = skip_tree(r, kind);
      if (kind == 0) {
        open.push_back(children);
        shape.depth = std::max(shape.depth, open.size() - 1);
      }
    }
  }
  if (!r.at_end()) throw CodecError{"trailing bytes after the item stream"};
  return shape;
}

std::vector<uint8_t> encode_output_then_references(const TokenStream& head,
                                                   const std::vector<uint32_t>& origins) {
  Writer w;
  w.u8(0);
  const DecodedInput none;  // no input trees: every tree of `head` is sent as new
  write_stream(w, head, none, 0);
  const uint32_t count = static_cast<uint32_t>(head.size() + origins.size());
  for (int i = 0; i < 4; ++i) w.buf[1 + i] = static_cast<uint8_t>(count >> (8 * i));
  for (uint32_t origin : origins) {
    w.u8(4);
    w.u32(origin);
  }
  return std::move(w.buf);
}

std::vector<uint8_t> encode_output(const TokenStream& stream, const DecodedInput& input) {
  Writer w;
  w.u8(0);
  write_stream(w, stream, input, 0);
  return std::move(w.buf);
}

std::vector<uint8_t> encode_failure(std::string_view message) {
  Writer w;
  w.u8(1);
  w.bytes(message);
  return std::move(w.buf);
}

}  // namespace vesk::host
