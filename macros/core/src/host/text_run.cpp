#include "host/text_run.h"

namespace vesk::host {
namespace {

constexpr size_t kMaxTextDepth = 64;  // generated groups nest a few levels

bool plain_ident(const TokenTree& t) {
  if (t.raw || t.text.empty() || (t.text[0] >= '0' && t.text[0] <= '9')) return false;
  for (const char c : t.text) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A string literal without prefix or suffix whose escapes are the simple ones, as the core
// writes them (TokenTree::string_literal): the compiler must read the text back as one
// literal, since a text it cannot read stops the compilation.
bool plain_string(Str t) {
  if (t.size() < 2 || t[0] != '"' || t.back() != '"') return false;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c == '"' || c == '\r') return false;  // `\r` alone would be read back as a line end
    if (c != '\\') continue;
    if (++i + 1 >= t.size()) return false;
    switch (t[i]) {
      case 'n': case 'r': case 't': case '\\': case '0': case '"': case '\'': break;
      case 'x':
        if (i + 3 >= t.size() || t[i + 1] < '0' || t[i + 1] > '7' || !is_hex(t[i + 2])) {
          return false;
        }
        i += 2;
        break;
      default: return false;
    }
  }
  return true;
}

// A decimal integer, with `_` separators and an integer type's suffix or none.
bool plain_integer(Str t) {
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  size_t i = 0;
  while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '_')) ++i;
  const Str suffix = t.sub(i);
  if (suffix.empty()) return true;
  static constexpr Str kSuffixes[] = {"u8",  "u16", "u32",  "u64",   "u128",  "usize",
                                      "i8",  "i16", "i32",  "i64",   "i128",  "isize"};
  for (const Str s : kSuffixes) {
    if (suffix == s) return true;
  }
  return false;
}

bool tree_is_text(const TokenTree& t, const TokenTree* next, size_t depth, size_t& tokens);

// Whether every tree of `s` is text, each followed by the next one of `s`.
bool all_text(TokenStream s, size_t depth, size_t& tokens) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!tree_is_text(s[i], i + 1 < s.size() ? &s[i + 1] : nullptr, depth, tokens)) return false;
  }
  return true;
}

// A joint punctuation character reads back joint only before another one (or `'` before
// the name of a lifetime); `//` and `/*` would start a comment, a lone `'` a character
// literal, and a joint `#` may start a shebang line (`#!`) or syntax that newer editions
// reserve (`##`, `#"`).
bool tree_is_text(const TokenTree& t, const TokenTree* next, size_t depth, size_t& tokens) {
  if (!(t.span == Span::call_site())) return false;
  ++tokens;
  switch (t.kind) {
    case TokenKind::Ident: return plain_ident(t);
    case TokenKind::Literal: return plain_string(t.text) || plain_integer(t.text);
    case TokenKind::Punct:
      if (t.ch == '$' || (t.ch == '#' && t.spacing == Spacing::Joint)) return false;
      if (t.ch == '\'') return t.spacing == Spacing::Joint && next && next->is_ident();
      if (t.spacing == Spacing::Alone) return true;
      if (!next || !next->is_punct() || next->ch == '\'') return false;
      return !(t.ch == '/' && (next->ch == '/' || next->ch == '*'));
    case TokenKind::Group:
      return t.delimiter != Delimiter::None && depth < kMaxTextDepth &&
             all_text(t.stream, depth + 1, tokens);
  }
  return false;
}

void write_trees(TokenStream s, size_t from, size_t count, ByteBuffer& out);

void write_tree(const TokenTree& t, ByteBuffer& out) {
  switch (t.kind) {
    case TokenKind::Ident:
    case TokenKind::Literal: out.bytes(t.text.ptr, t.text.len); break;
    case TokenKind::Punct: out.u8(static_cast<uint8_t>(t.ch)); break;
    case TokenKind::Group: {
      static constexpr char kOpen[] = "({[";
      static constexpr char kClose[] = ")}]";
      const int d = static_cast<int>(t.delimiter);
      out.u8(static_cast<uint8_t>(kOpen[d]));
      write_trees(t.stream, 0, t.stream.size(), out);
      out.u8(static_cast<uint8_t>(kClose[d]));
      break;
    }
  }
}

// Trees apart from one another, but a joint punctuation character glued to what follows.
void write_trees(TokenStream s, size_t from, size_t count, ByteBuffer& out) {
  for (size_t i = from; i < from + count; ++i) {
    write_tree(s[i], out);
    if (!(s[i].is_punct() && s[i].spacing == Spacing::Joint)) out.u8(' ');
  }
}

}  // namespace

size_t text_run(TokenStream s, size_t from, size_t& tokens) {
  tokens = 0;
  size_t i = from;
  for (; i < s.size(); ++i) {
    const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
    size_t counted = 0;
    if (!tree_is_text(s[i], next, 0, counted)) break;
    tokens += counted;
  }
  // A joint character must be followed by its partner within the run.
  while (i > from && s[i - 1].is_punct() && s[i - 1].spacing == Spacing::Joint) {
    --i;
    tokens -= 1;
  }
  return i - from;
}

void write_text_run(TokenStream s, size_t from, size_t count, ByteBuffer& out) {
  write_trees(s, from, count, out);
}

}  // namespace vesk::host
