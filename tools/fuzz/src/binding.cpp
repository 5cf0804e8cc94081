/*
 * Turns a macro call into a byte buffer and reads an answer buffer back into token trees, refusing
 * malformed ones with a reason. encode_call walks the arguments and then the item with one running
 * tree number, and keeps the trees in that order. The same list later serves decode_answer, which
 * looks up references in it by number, and span_rule, which derives the permitted span ids from
 * it. Decoding reads bytes through Reader, keeps open groups on a stack of Frames, and passes
 * token text through the validity checks before building a tree.
 */
#include "binding.h"

#include <string_view>

#include "host/codec.h"
#include "host/str.h"
#include "host/utf8.h"
#include "testing/lexer.h"
#include "testing/to_source.h"

namespace vesk::fuzz {

using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

namespace {

using host::wire::Tag;

void put_tag(std::vector<uint8_t>& b, Tag tag) { b.push_back(static_cast<uint8_t>(tag)); }
constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";
// Words that Rust accepts as plain identifiers or keywords but not in the raw `r#` form.
constexpr std::string_view kNotRaw[] = {"_", "self", "super", "crate", "Self"};

// Lowest byte first: 0x01020304 is written as 04 03 02 01. Reader::u32 relies on this order.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length prefix counts bytes, not characters, so `é` is written as 2 and its two UTF-8 bytes.
void put_text(std::vector<uint8_t>& b, host::Str s) {
  put32(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Writes to a body of its own because the span count stands before it in the buffer and is known
// only once both streams have been walked.
struct Encoder {
  std::vector<uint8_t> body;
  EncodedCall& call;

  // Part 0 is tree n's span, 1 and 2 a group's delimiters.
  void span(size_t n, uint32_t part) { put32(body, static_cast<uint32_t>(3 * n + 1 + part)); }

  void stream(TokenStream s) {
    put32(body, static_cast<uint32_t>(s.size()));
    for (const TokenTree& t : s) {
      // The number is taken before the tree is stored and before any recursion, which makes the
      // order pre-order. In `f(x)`, `f` is 0, the group 1 and `x` 2, so the group writes spans 4,
      // 5 and 6.
      const size_t n = call.trees.size();
      call.trees.push_back(t);
      switch (t.kind) {
        case host::TokenKind::Group:
          put_tag(body, Tag::Group);
          body.push_back(static_cast<uint8_t>(t.delimiter));
          span(n, 0), span(n, 1), span(n, 2);
          stream(t.stream);
          break;
        case host::TokenKind::Ident:
          put_tag(body, Tag::Ident);
          span(n, 0);
          body.push_back(t.raw ? 1 : 0);
          put_text(body, t.text);
          break;
        case host::TokenKind::Punct:
          put_tag(body, Tag::Punct);
          span(n, 0);
          body.push_back(static_cast<uint8_t>(t.ch));
          body.push_back(t.spacing == host::Spacing::Joint ? 1 : 0);
          break;
        case host::TokenKind::Literal:
          put_tag(body, Tag::Literal);
          span(n, 0);
          put_text(body, t.text);
          break;
      }
    }
  }
};

// A read that fails returns false and leaves its reason in `problem`. `pos` never passes the end
// of the data, so `data.size() - pos` cannot wrap around.
struct Reader {
  const std::vector<uint8_t>& data;
  size_t pos = 0;
  std::string problem;

  bool u8(uint8_t& v) {
    if (pos >= data.size()) return fail("buffer ends inside a token");
    v = data[pos++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (data.size() - pos < 4) return fail("buffer ends inside a number");
    // The top byte is made unsigned before the shift; as a promoted int, a value of 0x80 or more
    // would not fit after moving 24 bits.
    v = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return true;
  }
  bool text(std::string& s) {
    uint32_t n;
    if (!u32(n)) return false;
    if (data.size() - pos < n) return fail("buffer ends inside a text");
    s.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
    pos += n;
    return host::is_valid_utf8(host::str(s)) || fail("text is not UTF-8");
  }
  bool fail(std::string what) {
    problem = std::move(what);
    return false;
  }
};

// A group whose contents are still being read. `remaining` counts the direct entries left, not
// those inside nested groups.
struct Frame {
  host::Delimiter delimiter;
  host::Span span;
  uint32_t remaining;
  TokenBuilder trees;
};

// A text entry's trees as the compiler's lexer gives them: at the call site, in `arena`.
TokenStream at_call_site(host::Arena& arena, TokenStream s) {
  TokenBuilder out(arena);
  for (TokenTree t : s) {
    t.span = t.open = t.close = host::Span{};
    // The text is copied because the lexed source these trees come from is destroyed as soon as
    // the Text entry has been handled.
    t.text = host::copy(arena, t.text);
    if (t.is_group()) t.stream = at_call_site(arena, t.stream);
    out.push(t);
  }
  return out.stream();
}

}  // namespace

EncodedCall encode_call(uint8_t mode, TokenStream args, TokenStream item) {
  EncodedCall call;
  Encoder e{{}, call};
  e.stream(args);
  e.stream(item);
  // The extra one is the call site's id 0: three trees use ids 0 to 9, which makes a count of 10.
  call.span_count = static_cast<uint32_t>(3 * call.trees.size() + 1);
  put32(call.buffer, host::wire::kMagic);
  call.buffer.push_back(mode);
  put32(call.buffer, call.span_count);
  call.buffer.insert(call.buffer.end(), e.body.begin(), e.body.end());
  return call;
}

bool lexes_as_one_literal(const std::string& text) {
  host::LexedSource lexed;
  try {
    lexed = host::lex(text);
  } catch (const host::LexError&) {
    return false;
  }
  const TokenStream t = lexed.tokens;
  // Comparing with the whole text refuses anything around the token: ` 1` lexes to one literal,
  // but that literal is `1`.
  if (t.size() == 1) return t[0].is_literal() && t[0].text == text;
  // A negative number lexes as two tokens. The digit test refuses `-"a"`, and the comparison below
  // refuses `- 1` with its space.
  const bool number = t.size() == 2 && t[1].is_literal() && !t[1].text.empty() &&
                      t[1].text[0] >= '0' && t[1].text[0] <= '9';
  return number && t[0].is_punct('-') && text == "-" + host::str(t[1].text);
}

// Works byte by byte: digits may not come first, and bytes from 0x80 up pass anywhere. `self` is
// accepted plain but refused as raw.
bool valid_ident(const std::string& text, bool raw) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    static_cast<unsigned char>(c) >= 0x80 || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  if (raw) {
    for (std::string_view k : kNotRaw) {
      if (text == k) return false;
    }
  }
  return true;
}

bool SpanRule::allows(uint32_t id) const {
  if (!numbered) return id < span_count;
  // Id 0 must be settled first, since `id - 1` would wrap. Id 5 then gives tree 1 with remainder
  // 1, a delimiter span, which is allowed only if tree 1 is a group.
  if (id == 0) return true;
  const size_t n = (id - 1) / 3;
  return n < groups.size() && ((id - 1) % 3 == 0 || groups[n]);
}

SpanRule span_rule(const std::vector<TokenTree>& trees) {
  SpanRule rule;
  rule.numbered = true;
  for (const TokenTree& t : trees) rule.groups.push_back(t.is_group());
  return rule;
}

bool valid_punct(uint8_t ch) { return ch < 0x80 && ch != 0 && kPunctChars.find(char(ch)) != std::string_view::npos; }

Answer decode_answer(host::Arena& arena, const std::vector<uint8_t>& data,
                     const std::vector<TokenTree>& trees, size_t input_trees,
                     const SpanRule& spans) {
  Answer a;
  Reader r{data, 0, {}};
  
  // An empty argument means that a read failed, and the reader's own reason is reported.
  auto malformed = [&](std::string what) {
    a.kind = Answer::Kind::Malformed;
    a.text = what.empty() ? r.problem : std::move(what);
    return a;
  };
  uint8_t status;
  if (!r.u8(status)) return malformed("");
  if (status == static_cast<uint8_t>(host::wire::Status::Failure)) {
    if (!r.text(a.text)) return malformed("");
    a.kind = Answer::Kind::Failure;
    return a;  // the binding reads no further
  }
  if (status != static_cast<uint8_t>(host::wire::Status::Tokens)) return malformed("unknown status");
  uint32_t count;
  if (!r.u32(count)) return malformed("");
  std::vector<Frame> stack;
  // The bottom frame stands for the answer's stream itself; its delimiter and span are not used.
  stack.push_back(Frame{host::Delimiter::None, host::Span{}, count, TokenBuilder(arena)});
  auto span_of = [&](host::Span& s) {
    uint32_t id;
    if (!r.u32(id)) return false;
    if (!spans.allows(id)) return r.fail("span id out of range");
    s = host::Span{id};
    return true;
  };
  // Every pass either closes a frame or consumes a tag byte, so the loop ends even when a count
  // promises more entries than the data holds. Nesting grows `stack` instead of the call stack.
  while (true) {
    Frame& top = stack.back();
    if (top.remaining == 0) {
      Frame done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) {
        if (r.pos != data.size()) return malformed("trailing bytes after the token stream");
        a.kind = Answer::Kind::Tokens;
        a.tokens = done.trees.stream();
        return a;
      }
      // A group reaches its parent only now, when its last entry has been read. An empty group
      // gets here on the pass after it was opened.
      stack.back().trees.push(TokenTree::group(done.delimiter, done.trees.stream(), done.span));
      continue;
    }
    // Counted per entry, not per resulting tree: a Text entry that yields three tokens still takes
    // one off.
    --top.remaining;
    uint8_t tag;
    if (!r.u8(tag)) return malformed("");
    switch (static_cast<Tag>(tag)) {
      case Tag::Group: {
        uint8_t d;
        Frame f{host::Delimiter::None, host::Span{}, 0, TokenBuilder(arena)};
        uint32_t n;
        if (!r.u8(d)) return malformed("");
        if (d > static_cast<uint8_t>(host::wire::Delimiter::None)) return malformed("unknown delimiter");
        if (!span_of(f.span) || !r.u32(n)) return malformed("");
        f.delimiter = static_cast<host::Delimiter>(d);
        f.remaining = n;
        // This may move the frames and leave `top` dangling, so nothing may use `top` after it in
        // this pass.
        stack.push_back(std::move(f));
        break;
      }
      case Tag::Ident: {
        host::Span s;
        uint8_t raw;
        std::string text;
        if (!span_of(s) || !r.u8(raw) || !r.text(text)) return malformed("");
        if (!valid_ident(text, raw != 0)) return malformed("invalid identifier `" + text + "`");
        top.trees.push(TokenTree::ident(host::copy(arena, host::str(text)), s, raw != 0));
        break;
      }
      case Tag::Punct: {
        host::Span s;
        uint8_t ch, spacing;
        if (!span_of(s) || !r.u8(ch)) return malformed("");
        if (!valid_punct(ch)) return malformed("invalid punctuation character");
        if (!r.u8(spacing)) return malformed("");
        if (spacing > static_cast<uint8_t>(host::wire::Spacing::Joint)) return malformed("unknown spacing");
        top.trees.push(TokenTree::punct(char(ch), spacing ? host::Spacing::Joint : host::Spacing::Alone, s));
        break;
      }
      case Tag::Literal: {
        host::Span s;
        std::string text;
        if (!span_of(s) || !r.text(text)) return malformed("");
        if (!lexes_as_one_literal(text)) return malformed("invalid literal `" + text + "`");
        top.trees.push(TokenTree::literal(host::copy(arena, host::str(text)), s));
        break;
      }
      case Tag::Reference: {
        uint32_t origin;
        if (!r.u32(origin)) return malformed("");
        // The bound is `input_trees`, not the size of `trees`: with an empty list and 5 input
        // trees, origin 4 gives a placeholder and 5 is refused.
        if (origin >= input_trees) return malformed("reference to an input tree that does not exist");
        top.trees.push(origin < trees.size() ? trees[origin]
                                             : TokenTree::ident("__input_tree", host::Span{}));
        break;
      }
      case Tag::Text: {
        std::string text;
        if (!r.text(text)) return malformed("");
        try {
          const host::LexedSource lexed = host::lex(text);
          top.trees.append(at_call_site(arena, lexed.tokens));
        } catch (const host::LexError&) {
          return malformed("invalid source text `" + text + "`");
        }
        break;
      }
      case Tag::Contents: {
        uint32_t origin;
        if (!r.u32(origin)) return malformed("");
        // Whether the tree is a group can be checked only when the trees were passed in. Without
        // them the entry adds nothing.
        if (origin >= input_trees || (origin < trees.size() && !trees[origin].is_group())) {
          return malformed("contents of an input tree that is no group");
        }
        if (origin < trees.size()) top.trees.append(trees[origin].stream);
        break;
      }
      default: return malformed("unknown token kind");
    }
  }
}

}  // namespace vesk::fuzz
