#include "host/codec.h"

#include "host/text_run.h"

namespace vesk::host {
namespace {

using wire::Tag;

static_assert(static_cast<uint8_t>(TokenKind::Group) == static_cast<uint8_t>(Tag::Group) &&
                  static_cast<uint8_t>(TokenKind::Ident) == static_cast<uint8_t>(Tag::Ident) &&
                  static_cast<uint8_t>(TokenKind::Punct) == static_cast<uint8_t>(Tag::Punct) &&
                  static_cast<uint8_t>(TokenKind::Literal) == static_cast<uint8_t>(Tag::Literal),
              "a tree's kind is written as its tag");
static_assert(static_cast<uint8_t>(Delimiter::Parenthesis) ==
                      static_cast<uint8_t>(wire::Delimiter::Parenthesis) &&
                  static_cast<uint8_t>(Delimiter::Brace) == static_cast<uint8_t>(wire::Delimiter::Brace) &&
                  static_cast<uint8_t>(Delimiter::Bracket) ==
                      static_cast<uint8_t>(wire::Delimiter::Bracket) &&
                  static_cast<uint8_t>(Delimiter::None) == static_cast<uint8_t>(wire::Delimiter::None),
              "a delimiter is written as its wire byte");
static_assert(static_cast<uint8_t>(Spacing::Alone) == static_cast<uint8_t>(wire::Spacing::Alone) &&
                  static_cast<uint8_t>(Spacing::Joint) == static_cast<uint8_t>(wire::Spacing::Joint),
              "a spacing is written as its wire byte");

// The smallest encoded tree (a punctuation character) takes this many bytes.
constexpr size_t kMinTreeBytes = 1 + wire::kPunctBytes;

// Reads an input buffer front to back; every read checks that the buffer holds it, and a
// failed read leaves the reason in `problem`.
class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  bool u8(uint8_t& v) {
    if (len_ - pos_ < 1) return fail("input buffer ends inside a token");
    v = data_[pos_++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (len_ - pos_ < 4) return fail("input buffer ends inside a token");
    v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
        static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool skip(size_t n) {
    if (len_ - pos_ < n) return fail("input buffer ends inside a token");
    pos_ += n;
    return true;
  }
  // A u32 length and that many bytes, pointed at, not copied.
  bool text(Str& s) {
    uint32_t n = 0;
    if (!u32(n)) return false;
    if (len_ - pos_ < n) return fail("input buffer ends inside a token");
    s = Str(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  // The magic number, the mode and the span count, each checked.
  bool header(wire::Mode& mode, uint32_t& span_count) {
    uint32_t magic = 0;
    uint8_t m = 0;
    if (!u32(magic)) return false;
    if (magic != wire::kMagic) return fail("input buffer has the wrong magic number");
    if (!u8(m)) return false;
    if (m > static_cast<uint8_t>(wire::Mode::CopyAtCallSite)) return fail("unknown mode");
    mode = static_cast<wire::Mode>(m);
    if (!u32(span_count)) return false;
    if (span_count == 0) return fail("no call-site span");
    return true;
  }

  size_t left() const { return len_ - pos_; }
  bool at_end() const { return pos_ == len_; }
  Str problem() const { return problem_; }
  bool fail(const char* what) {
    problem_ = what;
    return false;
  }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  Str problem_;
};

class Decoder {
 public:
  Decoder(Arena& arena, const uint8_t* data, size_t len, DecodedInput& out)
      : arena_(arena), in_(data, len), out_(out) {}

  bool header() {
    if (!in_.header(out_.mode, out_.span_count)) return false;
    // Every tree takes a few bytes, so the buffer bounds the number of trees: the counts of
    // all streams together may claim no more than that, whatever they say.
    budget_ = in_.left() / kMinTreeBytes;
    originals_ = arena_.array<const TokenTree*>(budget_ + 1);
    capacity_ = budget_ + 1;
    return true;
  }

  // A count is only a hint: what is reserved, at this level and all open ones together,
  // stays within what the rest of the buffer could fill, whatever the counts claim; more
  // trees than reserved grow the array as they arrive.
  bool stream(size_t depth, TokenStream& into) {
    if (depth > kMaxCodecDepth) return in_.fail("token groups are nested too deeply");
    uint32_t count = 0;
    if (!in_.u32(count)) return false;
    size_t cap = count;
    if (cap > budget_) cap = budget_;
    if (cap > in_.left() / kMinTreeBytes) cap = in_.left() / kMinTreeBytes;
    budget_ -= cap;
    TokenTree* trees = cap ? arena_.array<TokenTree>(cap) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      if (i == cap) {
        const size_t more = cap ? cap * 2 : 8;
        trees = static_cast<TokenTree*>(arena_.grow(trees, sizeof(TokenTree) * cap,
                                                    sizeof(TokenTree) * i, sizeof(TokenTree) * more));
        cap = more;
      }
      new (&trees[i]) TokenTree();
      if (!tree(depth, trees[i])) return false;
    }
    // The trees have their final places now: their origins can point at them.
    for (uint32_t i = 0; i < count; ++i) originals_[trees[i].origin] = &trees[i];
    into = TokenStream(trees, count);
    return true;
  }

  bool at_end() const { return in_.at_end(); }
  void finish() {
    out_.originals = originals_;
    out_.original_count = static_cast<uint32_t>(count_);
  }
  Str problem() const { return in_.problem(); }
  bool fail(const char* what) { return in_.fail(what); }

 private:
  bool span(Span& s) {
    if (!in_.u32(s.id)) return false;
    if (s.id >= out_.span_count) return in_.fail("span id out of range");
    return true;
  }

  // One decoding function per tag, each after the tag byte.
  bool tree(size_t depth, TokenTree& t) {
    if (count_ == capacity_) return in_.fail("input buffer ends inside a token");
    t.origin = static_cast<uint32_t>(count_++);
    uint8_t tag = 0;
    if (!in_.u8(tag)) return false;
    switch (static_cast<Tag>(tag)) {
      case Tag::Group: return group(depth, t);
      case Tag::Ident: return ident(t);
      case Tag::Punct: return punct(t);
      case Tag::Literal: return literal(t);
      case Tag::Reference:
      case Tag::Text:
      case Tag::Contents: break;
    }
    return in_.fail("unknown token kind");
  }
  bool group(size_t depth, TokenTree& t) {
    uint8_t d = 0;
    if (!in_.u8(d)) return false;
    if (d > static_cast<uint8_t>(wire::Delimiter::None)) return in_.fail("unknown delimiter");
    t.kind = TokenKind::Group;
    t.delimiter = static_cast<Delimiter>(d);
    return span(t.span) && span(t.open) && span(t.close) && stream(depth + 1, t.stream);
  }
  bool ident(TokenTree& t) {
    uint8_t raw = 0;
    t.kind = TokenKind::Ident;
    if (!span(t.span) || !in_.u8(raw) || !in_.text(t.text)) return false;
    t.raw = raw != 0;
    if (t.text.empty()) return in_.fail("empty identifier");
    return true;
  }
  bool punct(TokenTree& t) {
    uint8_t ch = 0, spacing = 0;
    t.kind = TokenKind::Punct;
    if (!span(t.span) || !in_.u8(ch) || !in_.u8(spacing)) return false;
    if (spacing > static_cast<uint8_t>(wire::Spacing::Joint)) return in_.fail("unknown spacing");
    t.ch = static_cast<char>(ch);
    t.spacing = static_cast<Spacing>(spacing);
    return true;
  }
  bool literal(TokenTree& t) {
    t.kind = TokenKind::Literal;
    return span(t.span) && in_.text(t.text);
  }

  Arena& arena_;
  Reader in_;
  DecodedInput& out_;
  const TokenTree** originals_ = nullptr;
  size_t count_ = 0, capacity_ = 0;
  size_t budget_ = 0;  // trees that the counts not yet read may still claim
};

// Reads a buffer's structure only (see measure_input).
class Measurer {
 public:
  Measurer(const uint8_t* data, size_t len) : in_(data, len) {}

  bool run(Arena& arena, InputShape& shape) {
    wire::Mode mode = wire::Mode::Instrument;
    uint32_t spans = 0;
    if (!in_.header(mode, spans)) return false;
    shape.item_roots = Vec<uint32_t>(arena);
    Vec<uint32_t> open(arena);  // trees left in each open stream, outermost first
    for (int stream = 0; stream < 2; ++stream) {
      uint32_t count = 0;
      if (!in_.u32(count)) return false;
      open.push_back(count);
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
        uint8_t tag = 0;
        uint32_t children = 0;
        if (!in_.u8(tag) || !skip_tree(static_cast<Tag>(tag), children)) return false;
        if (static_cast<Tag>(tag) == Tag::Group) {
          open.push_back(children);
          if (open.size() - 1 > shape.depth) shape.depth = open.size() - 1;
        }
      }
    }
    if (!in_.at_end()) return in_.fail("trailing bytes after the item stream");
    return true;
  }
  Str problem() const { return in_.problem(); }

 private:
  // Skips what comes before the u32 that ends the fixed part of `bytes` bytes, and reads it.
  bool skip_to_last_u32(size_t bytes, uint32_t& v) { return in_.skip(bytes - 4) && in_.u32(v); }

  // A tree's fields after its tag; a group's child count goes to `children`.
  bool skip_tree(Tag tag, uint32_t& children) {
    uint32_t n = 0;
    switch (tag) {
      case Tag::Group: return skip_to_last_u32(wire::kInputGroupBytes, children);
      case Tag::Ident: return skip_to_last_u32(wire::kIdentBytes, n) && in_.skip(n);
      case Tag::Punct: return in_.skip(wire::kPunctBytes);
      case Tag::Literal: return skip_to_last_u32(wire::kLiteralBytes, n) && in_.skip(n);
      case Tag::Reference:
      case Tag::Text:
      case Tag::Contents: break;
    }
    return in_.fail("unknown token kind");
  }

  Reader in_;
};

// The number alone is not enough, since a tree can keep its origin while other fields change, so
// the fields are compared with the input tree. A group's contents are compared by identity and
// size, without visiting the children.
bool unchanged(const TokenTree& t, const DecodedInput& in) {
  if (t.origin == kNoOrigin || t.origin >= in.original_count) return false;
  const TokenTree& o = *in.originals[t.origin];
  if (o.kind != t.kind || !(o.span == t.span)) return false;
  switch (t.kind) {
    case TokenKind::Group:
      return o.delimiter == t.delimiter && o.stream.identity() == t.stream.identity() &&
             o.stream.size() == t.stream.size() && o.open == t.open && o.close == t.close;
    case TokenKind::Ident: return o.raw == t.raw && o.text == t.text;
    case TokenKind::Literal: return o.text == t.text;
    case TokenKind::Punct: return o.ch == t.ch && o.spacing == t.spacing;
  }
  return false;
}

// When the trees from `from` on begin with the whole contents of an input group, handed
// back unchanged and in order, their number; otherwise 0. `s[from]` is unchanged. (An input
// group's first tree follows it in the numbering.)
size_t whole_contents(TokenStream s, size_t from, const DecodedInput& in) {
  const uint32_t first = s[from].origin;
  // The first input tree has nothing before it, and first - 1 would wrap.
  if (first == 0) return 0;
  const TokenTree& group = *in.originals[first - 1];
  // The tree numbered just before may be a plain token or an empty group; then this tree does not
  // lie inside it.
  if (!group.is_group() || group.stream.empty() || group.stream.begin() != in.originals[first]) {
    return 0;
  }
  const size_t n = group.stream.size();
  if (n < 2 || s.size() - from < n) return 0;  // one tree costs no less as a reference
  // Places are compared, not consecutive numbers, because nested contents take numbers too: in `(a
  // (b) c)` with the outer group at 0, its children are 1, 2 and 4.
  for (size_t j = 1; j < n; ++j) {
    const TokenTree& t = s[from + j];
    if (!unchanged(t, in) || in.originals[t.origin] != &group.stream[j]) return 0;
  }
  return n;
}

bool write_stream(ByteBuffer& w, TokenStream s, const DecodedInput& in, size_t depth);

// A tag as its byte; folded into the constant where the tag is one.
constexpr uint8_t byte(Tag t) { return static_cast<uint8_t>(t); }

void reference(ByteBuffer& w, uint32_t origin) {
  w.u8(byte(Tag::Reference));
  w.u32(origin);
}

// Writes the entries for the trees of `s` and counts them: a tree, a reference to an
// unchanged input tree, or a run of new trees as text.
bool write_entries(ByteBuffer& w, TokenStream s, const DecodedInput& in, size_t depth,
                   uint32_t& entries) {
  for (size_t i = 0; i < s.size(); ++entries) {
    const TokenTree& t = s[i];
    if (unchanged(t, in)) {
      if (const size_t n = whole_contents(s, i, in)) {
        w.u8(byte(Tag::Contents));
        w.u32(t.origin - 1);
        i += n;
        continue;
      }
      reference(w, t.origin);
      ++i;
      continue;
    }
    size_t tokens = 0;
    const size_t run = text_run(s, i, tokens);
    if (tokens >= kMinTextRunTokens) {
      w.u8(byte(Tag::Text));
      const size_t len_at = w.size();
      w.u32(0);
      write_text_run(s, i, run, w);
      w.patch_u32(len_at, static_cast<uint32_t>(w.size() - len_at - 4));
      i += run;
      continue;
    }
    ++i;
    switch (t.kind) {
      case TokenKind::Group:
        w.u8(byte(Tag::Group));
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.span.id);
        if (!write_stream(w, t.stream, in, depth + 1)) return false;
        break;
      case TokenKind::Ident:
        w.u8(byte(Tag::Ident));
        w.u32(t.span.id);
        w.u8(t.raw ? 1 : 0);
        w.text(t.text);
        break;
      case TokenKind::Punct:
        w.u8(byte(Tag::Punct));
        w.u32(t.span.id);
        w.u8(static_cast<uint8_t>(t.ch));
        w.u8(static_cast<uint8_t>(t.spacing));
        break;
      case TokenKind::Literal:
        w.u8(byte(Tag::Literal));
        w.u32(t.span.id);
        w.text(t.text);
        break;
    }
  }
  return true;
}

bool write_stream(ByteBuffer& w, TokenStream s, const DecodedInput& in, size_t depth) {
  if (depth > kMaxCodecDepth) return false;
  // The count is filled in last because entries and trees differ: three trees sent as one group's
  // contents plus one new tree are four trees but two entries.
  const size_t count_at = w.size();
  w.u32(0);
  uint32_t entries = 0;
  if (!write_entries(w, s, in, depth, entries)) return false;
  w.patch_u32(count_at, entries);
  return true;
}

}  // namespace

namespace {

Error buffer_error(Arena& arena, Str problem) { return Error(arena, problem, Span::call_site()); }

}  // namespace

Result<DecodedInput> decode_input(Arena& arena, const uint8_t* data, size_t len) {
  DecodedInput out;
  Decoder d(arena, data, len, out);
  bool ok = data != nullptr || len == 0 ? true : d.fail("null input buffer");
  ok = ok && d.header() && d.stream(0, out.args) && d.stream(0, out.item);
  if (ok && !d.at_end()) ok = d.fail("trailing bytes after the item stream");
  if (!ok) return buffer_error(arena, d.problem());
  d.finish();
  return out;
}

Result<InputShape> measure_input(Arena& arena, const uint8_t* data, size_t len) {
  if (data == nullptr && len != 0) return buffer_error(arena, "null input buffer");
  InputShape shape;
  Measurer m(data, len);
  if (!m.run(arena, shape)) return buffer_error(arena, m.problem());
  return shape;
}

void encode_output_then_references(TokenStream head, const Vec<uint32_t>& origins,
                                   ByteBuffer& out) {
  out.u8(static_cast<uint8_t>(wire::Status::Tokens));
  const DecodedInput none;  // no input trees: every tree of `head` is sent as new
  const size_t count_at = out.size();
  out.u32(0);
  uint32_t entries = 0;
  write_entries(out, head, none, 0, entries);
  for (const uint32_t origin : origins) reference(out, origin);
  out.patch_u32(count_at, entries + static_cast<uint32_t>(origins.size()));
}

Error encode_output(Arena& arena, TokenStream stream, const DecodedInput& input,
                    ByteBuffer& out) {
  out.u8(static_cast<uint8_t>(wire::Status::Tokens));
  if (write_stream(out, stream, input, 0)) return Error();
  return buffer_error(arena, "token groups are nested too deeply");
}

void encode_failure(Str message, ByteBuffer& out) {
  out.clear();
  out.u8(static_cast<uint8_t>(wire::Status::Failure));
  out.text(message);
}

}  // namespace vesk::host
