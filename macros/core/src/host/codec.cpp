/*
 * Turns a flat input buffer into token trees, and writes the answer as a mix of new trees and
 * references to input trees. Decoding numbers the trees of both streams in one sequence and keeps
 * a table from number to tree; encoding looks trees up in that table, so it needs the DecodedInput
 * that the trees came from. Measuring walks the same input format without building trees and
 * arrives at the same numbers. An answer opens with a status byte, 0 for a stream and 1 for a
 * failure message.
 */
#include "host/codec.h"

#include "host/text_run.h"

namespace vesk::host {
namespace {

// The smallest encoded tree (a punctuation character) takes this many bytes.
constexpr size_t kMinTreeBytes = 7;

// Reads with one cursor that moves only after a bounds check; a failing reader returns false and
// leaves the reason in problem_. header must run before stream, since it sets the span count, the
// budget and the table that the trees need.
class Decoder {
 public:
  Decoder(Arena& arena, const uint8_t* data, size_t len, DecodedInput& out)
      : arena_(arena), data_(data), len_(len), out_(out) {}

  bool header() {
    uint32_t magic = 0;
    uint8_t mode = 0;
    if (!u32(magic)) return false;
    if (magic != kInputMagic) return fail("input buffer has the wrong magic number");
    if (!u8(mode)) return false;
    if (mode > static_cast<uint8_t>(Mode::CopyAtCallSite)) return fail("unknown mode");
    out_.mode = static_cast<Mode>(mode);
    if (!u32(out_.span_count)) return false;
    if (out_.span_count == 0) return fail("no call-site span");
    // Every tree takes a few bytes, so the buffer bounds the number of trees: the counts of
    // all streams together may claim no more than that, whatever they say.
    budget_ = (len_ - pos_) / kMinTreeBytes;
    // One slot for each tree that the remaining bytes could hold, plus one, so the table never has
    // to grow.
    originals_ = arena_.array<const TokenTree*>(budget_ + 1);
    capacity_ = budget_ + 1;
    return true;
  }

  // A count is only a hint: what is reserved, at this level and all open ones together,
  // stays within what the rest of the buffer could fill, whatever the counts claim; more
  // trees than reserved grow the array as they arrive.
  bool stream(size_t depth, TokenStream& into) {
    if (depth > kMaxCodecDepth) return fail("token groups are nested too deeply");
    uint32_t count = 0;
    if (!u32(count)) return false;
    size_t cap = count;
    if (cap > budget_) cap = budget_;
    if (cap > (len_ - pos_) / kMinTreeBytes) cap = (len_ - pos_) / kMinTreeBytes;
    budget_ -= cap;
    TokenTree* trees = cap ? arena_.array<TokenTree>(cap) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      if (i == cap) {
        const size_t more = cap ? cap * 2 : 8;
        trees = static_cast<TokenTree*>(arena_.grow(trees, sizeof(TokenTree) * cap,
                                                    sizeof(TokenTree) * i, sizeof(TokenTree) * more));
        cap = more;
      }
      // The array is uninitialised and tree sets only the fields of the kind it reads, so the
      // others need their defaults first.
      new (&trees[i]) TokenTree();
      if (!tree(depth, trees[i])) return false;
    }
    // The trees have their final places now: their origins can point at them.
    for (uint32_t i = 0; i < count; ++i) originals_[trees[i].origin] = &trees[i];
    into = TokenStream(trees, count);
    return true;
  }

  bool at_end() const { return pos_ == len_; }
  // Call this only after both streams have succeeded; before that, slots of the table may be
  // unset.
  void finish() {
    out_.originals = originals_;
    out_.original_count = static_cast<uint32_t>(count_);
  }
  Str problem() const { return problem_; }
  bool fail(const char* what) {
    problem_ = what;
    return false;
  }

 private:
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
  bool text(Str& s) {
    uint32_t n = 0;
    if (!u32(n)) return false;
    // Compared with the bytes that remain instead of being added to pos_, so a huge length cannot
    // overflow the check.
    if (len_ - pos_ < n) return fail("input buffer ends inside a token");
    s = Str(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool span(Span& s) {
    if (!u32(s.id)) return false;
    if (s.id >= out_.span_count) return fail("span id out of range");
    return true;
  }

  // Takes its number before reading its contents, so a group precedes its children: in `(a b) c`
  // the group is 0, a is 1, b is 2 and c is 3. whole_contents depends on this order.
  bool tree(size_t depth, TokenTree& t) {
    if (count_ == capacity_) return fail("input buffer ends inside a token");
    t.origin = static_cast<uint32_t>(count_++);
    uint8_t kind = 0;
    if (!u8(kind)) return false;
    switch (kind) {
      case 0: {
        uint8_t d = 0;
        if (!u8(d)) return false;
        if (d > 3) return fail("unknown delimiter");
        t.kind = TokenKind::Group;
        t.delimiter = static_cast<Delimiter>(d);
        return span(t.span) && span(t.open) && span(t.close) && stream(depth + 1, t.stream);
      }
      case 1: {
        uint8_t raw = 0;
        t.kind = TokenKind::Ident;
        if (!span(t.span) || !u8(raw) || !text(t.text)) return false;
        t.raw = raw != 0;
        if (t.text.empty()) return fail("empty identifier");
        return true;
      }
      case 2: {
        uint8_t ch = 0, spacing = 0;
        t.kind = TokenKind::Punct;
        if (!span(t.span) || !u8(ch) || !u8(spacing)) return false;
        if (spacing > 1) return fail("unknown spacing");
        t.ch = static_cast<char>(ch);
        t.spacing = static_cast<Spacing>(spacing);
        return true;
      }
      case 3:
        t.kind = TokenKind::Literal;
        return span(t.span) && text(t.text);
      default: return fail("unknown token kind");
    }
  }

  Arena& arena_;
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  DecodedInput& out_;
  const TokenTree** originals_ = nullptr;
  size_t count_ = 0, capacity_ = 0;
  size_t budget_ = 0;  // trees that the counts not yet read may still claim
  Str problem_;
};

// Reads a buffer's structure only (see measure_input).
class Measurer {
 public:
  Measurer(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  // Keeps the open groups in a list instead of recursing, so deep nesting costs no call stack and
  // is reported, not refused. Counts are only counted down: one that is too large reserves nothing
  // and fails when the bytes run out. Span ids, delimiters and spacing are not checked, so
  // decode_input may still refuse a buffer that passes here.
  bool run(Arena& arena, InputShape& shape) {
    uint32_t magic = 0, spans = 0;
    uint8_t mode = 0;
    if (!u32(magic)) return false;
    if (magic != kInputMagic) return fail("input buffer has the wrong magic number");
    if (!u8(mode)) return false;
    if (mode > static_cast<uint8_t>(Mode::CopyAtCallSite)) return fail("unknown mode");
    if (!u32(spans)) return false;
    if (spans == 0) return fail("no call-site span");
    shape.item_roots = Vec<uint32_t>(arena);
    Vec<uint32_t> open(arena);  // trees left in each open stream, outermost first
    for (int stream = 0; stream < 2; ++stream) {
      uint32_t count = 0;
      if (!u32(count)) return false;
      open.push_back(count);
      while (!open.empty()) {
        if (open.back() == 0) {
          open.pop_back();
          continue;
        }
        --open.back();
        // Only trees directly in the item stream are roots. The numbering runs on from the
        // arguments, so after three argument trees the first root is 3.
        if (stream == 1 && open.size() == 1) {
          shape.item_roots.push_back(static_cast<uint32_t>(shape.trees));
        }
        ++shape.trees;
        uint8_t kind = 0;
        uint32_t children = 0;
        if (!u8(kind) || !skip_tree(kind, children)) return false;
        if (kind == 0) {
          open.push_back(children);
          // The list also holds the outermost stream, hence the minus one: a top-level group gives
          // depth 1, even an empty one.
          if (open.size() - 1 > shape.depth) shape.depth = open.size() - 1;
        }
      }
    }
    if (pos_ != len_) return fail("trailing bytes after the item stream");
    return true;
  }
  Str problem() const { return problem_; }

 private:
  bool fail(const char* what) {
    problem_ = what;
    return false;
  }
  bool skip(size_t n) {
    if (len_ - pos_ < n) return fail("input buffer ends inside a token");
    pos_ += n;
    return true;
  }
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
  // A tree's fields after its kind byte; a group's child count goes to `children`.
  bool skip_tree(uint8_t kind, uint32_t& children) {
    uint32_t n = 0;
    // The sizes must match what Decoder::tree reads: 13 is a delimiter and three four-byte spans,
    // 5 a span and the raw flag, 6 a span, the character and its spacing.
    switch (kind) {
      case 0: return skip(13) && u32(children);
      case 1: return skip(5) && u32(n) && skip(n);
      case 2: return skip(6);
      case 3: return skip(4) && u32(n) && skip(n);
      default: return fail("unknown token kind");
    }
  }

  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  Str problem_;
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

// Writes the entries for the trees of `s` and counts them: a tree, a reference to an
// unchanged input tree, or a run of new trees as text.
bool write_entries(ByteBuffer& w, TokenStream s, const DecodedInput& in, size_t depth,
                   uint32_t& entries) {
  for (size_t i = 0; i < s.size(); ++entries) {
    const TokenTree& t = s[i];
    if (unchanged(t, in)) {
      if (const size_t n = whole_contents(s, i, in)) {
        // The kind and the number of the enclosing group, five bytes, stand for all n trees; the
        // group itself is not part of the entry's meaning.
        w.u8(6);
        w.u32(t.origin - 1);
        i += n;
        continue;
      }
      w.u8(4);
      w.u32(t.origin);
      ++i;
      continue;
    }
    size_t tokens = 0;
    const size_t run = text_run(s, i, tokens);
    if (tokens >= kMinTextRunTokens) {
      w.u8(5);
      // The length is known only after the text is written, so a zero holds its place. The 4
      // subtracted below is the length field itself: a field at byte 10 and an end at 34 make 20
      // bytes of text.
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
        w.u8(0);
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.span.id);
        if (!write_stream(w, t.stream, in, depth + 1)) return false;
        break;
      case TokenKind::Ident:
        w.u8(1);
        w.u32(t.span.id);
        w.u8(t.raw ? 1 : 0);
        w.text(t.text);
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

bool decode_input(Arena& arena, const uint8_t* data, size_t len, DecodedInput& out,
                  Str& problem) {
  // Clears what an earlier call left. After a failure out may be partly filled, so use it only
  // when the result is true.
  out = DecodedInput();
  Decoder d(arena, data, len, out);
  // A null pointer with length 0 passes here and then fails in header, as a buffer that ends too
  // soon.
  bool ok = data != nullptr || len == 0 ? true : d.fail("null input buffer");
  ok = ok && d.header() && d.stream(0, out.args) && d.stream(0, out.item);
  if (ok && !d.at_end()) ok = d.fail("trailing bytes after the item stream");
  if (!ok) {
    problem = d.problem();
    return false;
  }
  d.finish();
  return true;
}

bool measure_input(Arena& arena, const uint8_t* data, size_t len, InputShape& shape,
                   Str& problem) {
  shape = InputShape();
  if (data == nullptr && len != 0) {
    problem = "null input buffer";
    return false;
  }
  Measurer m(data, len);
  if (m.run(arena, shape)) return true;
  problem = m.problem();
  return false;
}

// Writes one stream whose count covers both the new trees and the references after them. The
// origins go out as given, so they must come from the numbering that decode_input and
// measure_input share.
void encode_output_then_references(TokenStream head, const Vec<uint32_t>& origins,
                                   ByteBuffer& out) {
  out.u8(0);
  const DecodedInput none;  // no input trees: every tree of `head` is sent as new
  const size_t count_at = out.size();
  out.u32(0);
  uint32_t entries = 0;
  write_entries(out, head, none, 0, entries);
  for (const uint32_t origin : origins) {
    out.u8(4);
    out.u32(origin);
  }
  out.patch_u32(count_at, entries + static_cast<uint32_t>(origins.size()));
}

// Exceeding the nesting limit is the one way write_stream returns false, hence the fixed message.
// The partial answer stays in out until encode_failure clears it, so the same buffer can then
// carry the message.
bool encode_output(TokenStream stream, const DecodedInput& input, ByteBuffer& out,
                   Str& problem) {
  out.u8(0);
  if (write_stream(out, stream, input, 0)) return true;
  problem = "token groups are nested too deeply";
  return false;
}

void encode_failure(Str message, ByteBuffer& out) {
  out.clear();
  out.u8(1);
  out.text(message);
}

}  // namespace vesk::host
