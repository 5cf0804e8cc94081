// The token model shared by every part of the core: token trees, token streams and spans,
// as the compiler hands them to a procedural macro.
//
// Trees are plain values. Their texts point into the input buffer or the call's arena, and a
// group's contents are a view of an array of trees, so copying a tree copies a few words and
// nothing is ever freed on its own (see host/arena.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/str.h"

namespace vesk::host {

// A span is an opaque id; only the host binding turns it back into a compiler span.
// Id 0 is the macro's call site; the binding numbers the spans of the input from 1.
struct Span {
  uint32_t id = 0;
  static constexpr Span call_site() { return Span{0}; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
};

// Joining spans is not available in the compiler's stable interface, so a join yields the
// first span. Every join in the core goes through here.
constexpr Span join(Span first, Span /*last*/) { return first; }

// The three spans of a delimited group: the whole group and each delimiter.
struct DelimSpan {
  Span whole, open, close;
  static constexpr DelimSpan single(Span s) { return DelimSpan{s, s, s}; }
};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };

// Marks a token tree that was created by the core rather than taken from the input.
inline constexpr uint32_t kNoOrigin = UINT32_MAX;

struct TokenTree;

// An ordered sequence of token trees: a view of an array that stays unchanged for the rest
// of the call (a builder's array once the builder is done). Copying copies the view.
class TokenStream {
 public:
  constexpr TokenStream() = default;
  constexpr TokenStream(const TokenTree* data, size_t size)
      : data_(data), size_(static_cast<uint32_t>(size)) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree& front() const;
  const TokenTree& back() const;
  const TokenTree* begin() const { return data_; }
  const TokenTree* end() const;
  // The trees from `from` on, at most `n`.
  TokenStream sub(size_t from, size_t n = SIZE_MAX) const;

  // Identity of the underlying storage; two streams with the same identity hold the same
  // trees. Used to hand unchanged input groups back by reference.
  const void* identity() const { return data_; }

 private:
  const TokenTree* data_ = nullptr;
  uint32_t size_ = 0;
};

struct TokenTree {
  TokenKind kind = TokenKind::Punct;
  Spacing spacing = Spacing::Alone;         // Punct
  Delimiter delimiter = Delimiter::None;    // Group
  bool raw = false;                         // Ident written with the `r#` prefix
  char ch = 0;                              // Punct: the one character
  Span span;                                // the token's span; for a group the whole span
  Span open, close;                         // Group: spans of the delimiters
  uint32_t origin = kNoOrigin;              // index of the input tree this one was taken from
  Str text;                                 // Ident: text without `r#`; Literal: source text
  TokenStream stream;                       // Group: the contents

  static TokenTree ident(Str text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(Str text, Span span);
  static TokenTree group(Delimiter d, TokenStream stream, DelimSpan spans);
  static TokenTree group(Delimiter d, TokenStream stream, Span span) {
    return group(d, stream, DelimSpan::single(span));
  }
  // A string literal whose value is `value`, with the escapes the language needs.
  static TokenTree string_literal(Arena& arena, Str value, Span span);

  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return kind == TokenKind::Group && delimiter == d; }
  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(Str t) const { return kind == TokenKind::Ident && !raw && text == t; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  bool is_joint_punct(char c) const { return is_punct(c) && spacing == Spacing::Joint; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  DelimSpan delim_span() const { return DelimSpan{span, open, close}; }

  // The identifier as it is printed: with `r#` when raw.
  Str ident_text(Arena& arena) const;
};

inline const TokenTree& TokenStream::operator[](size_t i) const { return data_[i]; }
inline const TokenTree& TokenStream::front() const { return data_[0]; }
inline const TokenTree& TokenStream::back() const { return data_[size_ - 1]; }
inline const TokenTree* TokenStream::end() const { return data_ + size_; }

// A token stream under construction, growing in the arena; `stream()` views what it holds
// until the next push or append, which may move a large array (Arena::grow_sole).
class TokenBuilder {
 public:
  explicit TokenBuilder(Arena& arena) : arena_(&arena) {}
  // One owner for the trees: a builder moves, and the one moved from is left empty.
  TokenBuilder(const TokenBuilder&) = delete;
  TokenBuilder& operator=(const TokenBuilder&) = delete;
  TokenBuilder(TokenBuilder&& other) noexcept { *this = static_cast<TokenBuilder&&>(other); }
  TokenBuilder& operator=(TokenBuilder&& other) noexcept {
    arena_ = other.arena_;
    data_ = other.data_;
    size_ = other.size_;
    cap_ = other.cap_;
    own_block_ = other.own_block_;
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
    other.own_block_ = false;
    return *this;
  }

  void push(const TokenTree& tree) {
    if (size_ == cap_) grow(size_ + 1);
    data_[size_++] = tree;
  }
  void append(TokenStream s);
  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Drops the trees from `n` on; the room stays for what is pushed next.
  void truncate(size_t n) {
    if (n < size_) size_ = static_cast<uint32_t>(n);
  }
  TokenTree& operator[](size_t i) { return data_[i]; }
  TokenTree& back() { return data_[size_ - 1]; }
  TokenStream stream() const { return TokenStream(data_, size_); }
  operator TokenStream() const { return stream(); }  // NOLINT(google-explicit-constructor)
  const TokenTree* begin() const { return data_; }
  const TokenTree* end() const { return data_ + size_; }
  Arena& arena() const { return *arena_; }

 private:
  void grow(size_t at_least);

  Arena* arena_;
  TokenTree* data_ = nullptr;
  uint32_t size_ = 0, cap_ = 0;
  bool own_block_ = false;  // see Arena::grow_sole
};

// A stream holding one tree.
TokenStream one(Arena& arena, const TokenTree& tree);

// A copy of the trees of `s` (not of their contents) in an array of exactly their number.
TokenStream copy(Arena& arena, TokenStream s);

// `tokens` in parentheses whose delimiters carry `span`: a user's expression put where its
// own tokens might not parse (a struct literal before a block), errors still pointing at it.
TokenStream parenthesized(Arena& arena, TokenStream tokens, Span span);

// A macro's fragment passed on through several macros arrives in one invisible group per
// macro, each holding only the next: the innermost of the invisible groups nested at `tree`,
// or `tree` itself when it is no invisible group.
const TokenTree& innermost_group(const TokenTree& tree);

// Equality of two trees ignoring spans and origins: same kind, text, spacing, delimiter
// and, for groups, equal contents.
bool same_tokens(const TokenTree& a, const TokenTree& b);
bool same_tokens(TokenStream a, TokenStream b);

}  // namespace vesk::host
