/*
 * Builds, copies and compares token trees, small values that point at texts and child arrays
 * stored elsewhere. The factories leave `origin` at `kNoOrigin`, so their trees count as new,
 * while copying a tree keeps the origin it had. A builder collects trees in a growing arena array,
 * and the streams handed out are views of such arrays.
 */
#include "host/token.h"

namespace vesk::host {

TokenStream TokenStream::sub(size_t from, size_t n) const {
  if (from > size_) from = size_;
  // Comparing with what is left after `from` avoids the overflow `from + n` would have at the
  // default `n` of `SIZE_MAX`: from 3 in a stream of 5, `n` becomes 2.
  if (n > size_ - from) n = size_ - from;
  return TokenStream(data_ + from, n);
}

void TokenBuilder::grow(size_t at_least) {
  // Room goes 4, 8, 16 by single pushes, but a request beyond the doubled size is met exactly:
  // `reserve(100)` on an empty builder gives 100.
  size_t cap = cap_ ? cap_ * 2 : 4;
  if (cap < at_least) cap = at_least;
  const size_t bytes = sizeof(TokenTree) * cap;
  // Once `own_block_` is set, growth stays with `grow_sole` whatever the size.
  data_ = static_cast<TokenTree*>(
      !own_block_ && bytes < Arena::kOwnBlockBytes
          ? arena_->grow(data_, sizeof(TokenTree) * cap_, sizeof(TokenTree) * size_, bytes)
          : arena_->grow_sole(data_, sizeof(TokenTree) * cap_, sizeof(TokenTree) * size_, bytes,
                              own_block_));
  cap_ = static_cast<uint32_t>(cap);
}

void TokenBuilder::append(TokenStream s) {
  // `s` must not view this builder's own array, which may move here.
  reserve(size_ + s.size());
  for (const TokenTree& t : s) data_[size_++] = t;
}

TokenStream one(Arena& arena, const TokenTree& tree) {
  return TokenStream(arena.make(tree), 1);
}

TokenStream copy(Arena& arena, TokenStream s) {
  if (s.empty()) return {};
  TokenTree* trees = arena.array<TokenTree>(s.size());
  for (size_t i = 0; i < s.size(); ++i) new (&trees[i]) TokenTree(s[i]);
  return TokenStream(trees, s.size());
}

TokenStream parenthesized(Arena& arena, TokenStream tokens, Span span) {
  return one(arena, TokenTree::group(Delimiter::Parenthesis, tokens, span));
}

const TokenTree& innermost_group(const TokenTree& tree) {
  const TokenTree* at = &tree;
  // Stops at the last invisible group without entering it: if that holds a single identifier, the
  // group is returned, not the identifier.
  while (at->is_group(Delimiter::None) && at->stream.size() == 1 &&
         at->stream[0].is_group(Delimiter::None)) {
    at = &at->stream[0];
  }
  return *at;
}

TokenTree TokenTree::ident(Str text, Span span, bool raw) {
  TokenTree t;
  t.kind = TokenKind::Ident;
  t.text = text;
  t.raw = raw;
  t.span = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind = TokenKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

TokenTree TokenTree::literal(Str text, Span span) {
  TokenTree t;
  t.kind = TokenKind::Literal;
  t.text = text;
  t.span = span;
  return t;
}

TokenTree TokenTree::group(Delimiter d, TokenStream stream, DelimSpan spans) {
  TokenTree t;
  t.kind = TokenKind::Group;
  t.delimiter = d;
  t.stream = stream;
  t.span = spans.whole;
  t.open = spans.open;
  t.close = spans.close;
  return t;
}

TokenTree TokenTree::string_literal(Arena& arena, Str value, Span span) {
  static constexpr char kHex[] = "0123456789abcdef";
  Text out(arena);
  out << '"';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      case '\0': out << "\\0"; break;
      default:
        // These codes are at most 0x7f, the highest `\x` may denote in a Rust string; 0x1b becomes
        // `\x1b`. Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
        if (c < 0x20 || c == 0x7f) {
          out << "\\x" << kHex[c >> 4] << kHex[c & 0xf];
        } else {
          out << ch;
        }
    }
  }
  out << '"';
  return literal(out.str(), span);
}

Str TokenTree::ident_text(Arena& arena) const {
  if (!raw) return text;
  Text out(arena);
  out << "r#" << text;
  return out.str();
}

bool same_tokens(const TokenTree& a, const TokenTree& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident: return a.raw == b.raw && a.text == b.text;
    // The source text counts, not the value, so `0x10` and `16` differ.
    case TokenKind::Literal: return a.text == b.text;
    case TokenKind::Punct: return a.ch == b.ch && a.spacing == b.spacing;
    case TokenKind::Group:
      return a.delimiter == b.delimiter && same_tokens(a.stream, b.stream);
  }
  return false;
}

bool same_tokens(TokenStream a, TokenStream b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_tokens(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace vesk::host
