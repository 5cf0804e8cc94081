// The token model shared by every part of the core: token trees, token streams and spans,
// as the compiler hands them to a procedural macro.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// An ordered sequence of token trees. Copying copies a handle; a mutation of a shared
// stream copies it first, so a copy never changes behind another holder's back.
class TokenStream {
 public:
  TokenStream() = default;

  size_t size() const;
  bool empty() const { return size() == 0; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  void push(TokenTree tree);
  void append(const TokenStream& other);
  void reserve(size_t n);

  // Identity of the underlying storage; two streams with the same identity hold the same
  // trees. Used by the encoder to hand unchanged input groups back by reference.
  const void* identity() const { return trees_.get(); }

 private:
  std::vector<TokenTree>& mut();
  std::shared_ptr<std::vector<TokenTree>> trees_;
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
  std::string text;                         // Ident: text without `r#`; Literal: source text
  TokenStream stream;                       // Group: the contents

  static TokenTree ident(std::string_view text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string_view text, Span span);
  static TokenTree group(Delimiter d, TokenStream stream, DelimSpan spans);
  static TokenTree group(Delimiter d, TokenStream stream, Span span) {
    return group(d, std::move(stream), DelimSpan::single(span));
  }
  // A string literal whose value is `value`, with the escapes the language needs.
  static TokenTree string_literal(std::string_view value, Span span);

  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return kind == TokenKind::Group && delimiter == d; }
  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(std::string_view t) const { return kind == TokenKind::Ident && !raw && text == t; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  bool is_joint_punct(char c) const { return is_punct(c) && spacing == Spacing::Joint; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  DelimSpan delim_span() const { return DelimSpan{span, open, close}; }

  // The identifier as it is printed: with `r#` when raw.
  std::string ident_text() const { return raw ? "r#" + text : text; }
};

// Defined here, where TokenTree is complete.
inline size_t TokenStream::size() const { return trees_ ? trees_->size() : 0; }
inline const TokenTree& TokenStream::operator[](size_t i) const { return (*trees_)[i]; }

// Equality of two trees ignoring spans and origins: same kind, text, spacing, delimiter
// and, for groups, equal contents.
bool same_tokens(const TokenTree& a, const TokenTree& b);
bool same_tokens(const TokenStream& a, const TokenStream& b);

}  // namespace vesk::host
