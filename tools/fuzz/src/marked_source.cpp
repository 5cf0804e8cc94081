#include "marked_source.h"

#include <string>
#include <utility>
#include <vector>

#include "testing/lexer.h"

namespace vesk::fuzz {

using host::Delimiter;
using host::Spacing;
using host::TokenStream;
using host::TokenTree;

namespace {

// Identifiers that stand for the markers while lexing; the lexer never makes them otherwise
// from a marked text, since every marker is replaced.
constexpr std::string_view kOpenWord = "__fuzz_invisible_open__";
constexpr std::string_view kCloseWord = "__fuzz_invisible_close__";

std::string replace_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kOpenInvisible.size()) == kOpenInvisible) {
      out += ' ', out += kOpenWord, out += ' ';
      i += kOpenInvisible.size();
    } else if (text.substr(i, kCloseInvisible.size()) == kCloseInvisible) {
      out += ' ', out += kCloseWord, out += ' ';
      i += kCloseInvisible.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Turns the marker identifiers of one stream (and of the groups inside it) into invisible
// groups; false when they do not pair up within the stream.
bool group_markers(const TokenStream& in, TokenStream& out, uint32_t& next_span) {
  std::vector<TokenStream> open{TokenStream()};
  for (const TokenTree& t : in) {
    if (t.is_ident(kOpenWord)) {
      open.emplace_back();
    } else if (t.is_ident(kCloseWord)) {
      if (open.size() == 1) return false;
      TokenStream contents = std::move(open.back());
      open.pop_back();
      const host::Span span{next_span++};
      open.back().push(TokenTree::group(Delimiter::None, std::move(contents), span));
    } else if (t.is_group()) {
      TokenTree copy = t;
      TokenStream inner;
      if (!group_markers(t.stream, inner, next_span)) return false;
      copy.stream = std::move(inner);
      open.back().push(std::move(copy));
    } else {
      open.back().push(t);
    }
  }
  if (open.size() != 1) return false;
  out = std::move(open.back());
  return true;
}

void print_into(const TokenStream& s, std::string& out, bool& glue) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (!glue && !out.empty()) out += ' ';
    glue = false;
    switch (t.kind) {
      case host::TokenKind::Ident: out += t.ident_text(); break;
      case host::TokenKind::Literal: out += t.text; break;
      case host::TokenKind::Punct:
        out += t.ch;
        glue = t.spacing == Spacing::Joint || t.ch == '\'';
        break;
      case host::TokenKind::Group: {
        static constexpr const char* kOpen[] = {"(", "{", "[", ""};
        static constexpr const char* kClose[] = {")", "}", "]", ""};
        const int d = static_cast<int>(t.delimiter);
        out += kOpen[d];
        bool inner_glue = true;
        print_into(t.stream, out, inner_glue);
        out += kClose[d];
        break;
      }
    }
    // A joint character glues only to punctuation; `/` before `/` or `*` would start a
    // comment, and a joint character before a quote is no operator.
    if (glue && t.ch != '\'') {
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      glue = next && next->is_punct() && next->ch != '\'' &&
             !(t.ch == '/' && (next->ch == '/' || next->ch == '*'));
    }
  }
}

// The spacing that matters: see same_meaning.
Spacing meaningful_spacing(const TokenStream& s, size_t i) {
  const TokenTree& t = s[i];
  const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
  if (t.spacing != Spacing::Joint || !next) return Spacing::Alone;
  if (t.ch == '\'') return next->is_ident() ? Spacing::Joint : Spacing::Alone;
  return next->is_punct() && next->ch != '\'' ? Spacing::Joint : Spacing::Alone;
}

}  // namespace

std::optional<TokenStream> lex_marked(std::string_view text) {
  host::LexedSource lexed;
  try {
    lexed = host::lex(replace_markers(text));
  } catch (const host::LexError&) {
    return std::nullopt;
  }
  TokenStream out;
  uint32_t next_span = static_cast<uint32_t>(lexed.locations.size());
  if (!group_markers(lexed.tokens, out, next_span)) return std::nullopt;
  return out;
}

std::string print_source(const TokenStream& tokens) {
  std::string out;
  bool glue = true;
  print_into(flatten_invisible(tokens), out, glue);
  return out;
}

TokenStream flatten_invisible(const TokenStream& tokens) {
  TokenStream out;
  for (const TokenTree& t : tokens) {
    if (t.is_group(Delimiter::None)) {
      out.append(flatten_invisible(t.stream));
    } else if (t.is_group()) {
      TokenTree copy = t;
      copy.stream = flatten_invisible(t.stream);
      out.push(std::move(copy));
    } else {
      out.push(t);
    }
  }
  return out;
}

bool same_meaning(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.kind != y.kind) return false;
    switch (x.kind) {
      case host::TokenKind::Ident:
        if (x.text != y.text || x.raw != y.raw) return false;
        break;
      case host::TokenKind::Literal:
        if (x.text != y.text) return false;
        break;
      case host::TokenKind::Punct:
        if (x.ch != y.ch || meaningful_spacing(a, i) != meaningful_spacing(b, i)) return false;
        break;
      case host::TokenKind::Group:
        if (x.delimiter != y.delimiter || !same_meaning(x.stream, y.stream)) return false;
        break;
    }
  }
  return true;
}

}  // namespace vesk::fuzz
