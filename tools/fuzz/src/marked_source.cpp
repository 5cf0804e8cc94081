/*
 * Turns marked text into tokens and tokens back into text, and compares token streams. lex_marked
 * swaps the markers for identifiers, lexes the result, and has group_markers fold the stretches
 * between those identifiers into invisible groups. print_source goes the other way: it flattens
 * the invisible groups and lets print_into decide where a space is needed. same_meaning can then
 * compare relexed text with the tokens it was printed from, provided those are flattened too.
 */
#include "marked_source.h"

#include <utility>
#include <vector>

#include "testing/to_source.h"

namespace vesk::fuzz {

using host::Delimiter;
using host::Spacing;
using host::TokenBuilder;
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
      // The spaces keep a marker's word from joining its neighbours: `a«b»` lexes as four
      // identifiers, not one.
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
bool group_markers(host::Arena& arena, TokenStream in, TokenStream& out, uint32_t& next_span) {
  // The bottom builder collects the stream itself, each one above it an invisible group that is
  // not closed yet.
  std::vector<TokenBuilder> open;
  open.emplace_back(arena);
  for (const TokenTree& t : in) {
    if (t.is_ident(host::str(kOpenWord))) {
      open.emplace_back(arena);
    } else if (t.is_ident(host::str(kCloseWord))) {
      if (open.size() == 1) return false;
      const TokenStream contents = open.back().stream();
      open.pop_back();
      open.back().push(TokenTree::group(Delimiter::None, contents, host::Span{next_span++}));
    } else if (t.is_group()) {
      TokenTree copy = t;
      // The nested call has a stack of its own, so a pair cannot straddle a delimiter: `«(»)` is
      // refused.
      if (!group_markers(arena, t.stream, copy.stream, next_span)) return false;
      open.back().push(copy);
    } else {
      open.back().push(t);
    }
  }
  if (open.size() != 1) return false;
  out = open.back().stream();
  return true;
}

// When glue is true, the next token gets no space before it. The caller passes true to start
// without one, and each token then decides for its successor.
void print_into(TokenStream s, std::string& out, bool& glue) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (!glue && !out.empty()) out += ' ';
    glue = false;
    switch (t.kind) {
      case host::TokenKind::Ident: out += host::ident_text(t); break;
      case host::TokenKind::Literal: out += host::str(t.text); break;
      case host::TokenKind::Punct:
        out += t.ch;
        glue = t.spacing == Spacing::Joint || t.ch == '\'';
        break;
      case host::TokenKind::Group: {
        // Indexed by the numeric value of Delimiter, so both tables must keep the order of that
        // enum.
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
      // A joint `+` before `=` prints as `+=`, but before a group as `+ (`.
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      glue = next && next->is_punct() && next->ch != '\'' &&
             !(t.ch == '/' && (next->ch == '/' || next->ch == '*'));
    }
  }
}

// The spacing that matters: see same_meaning.
Spacing meaningful_spacing(TokenStream s, size_t i) {
  // A joint character that ends its stream or stands before a group counts as Alone, because no
  // operator can continue there.
  const TokenTree& t = s[i];
  const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
  if (t.spacing != Spacing::Joint || !next) return Spacing::Alone;
  if (t.ch == '\'') return next->is_ident() ? Spacing::Joint : Spacing::Alone;
  return next->is_punct() && next->ch != '\'' ? Spacing::Joint : Spacing::Alone;
}

}  // namespace

std::optional<MarkedSource> lex_marked(std::string_view text) {
  MarkedSource m;
  try {
    m.lexed = host::lex(replace_markers(text));
  } catch (const host::LexError&) {
    return std::nullopt;
  }
  // Invisible groups get span ids counted up from the size of the lexer's location table, inner
  // groups before the ones around them.
  uint32_t next_span = static_cast<uint32_t>(m.lexed.locations.size());
  if (!group_markers(*m.lexed.arena, m.lexed.tokens, m.tokens, next_span)) return std::nullopt;
  return m;
}

std::string print_source(host::Arena& arena, TokenStream tokens) {
  std::string out;
  bool glue = true;
  // Flattening comes first so that print_into sees the real neighbour of a joint character. An
  // invisible group left in place would count as a neighbour that is not punctuation and force a
  // space.
  print_into(flatten_invisible(arena, tokens), out, glue);
  return out;
}

TokenStream flatten_invisible(host::Arena& arena, TokenStream tokens) {
  TokenBuilder out(arena);
  for (const TokenTree& t : tokens) {
    if (t.is_group(Delimiter::None)) {
      // Appended, not pushed, so the contents join this level: `a «b «c»» d` becomes `a b c d`.
      out.append(flatten_invisible(arena, t.stream));
    } else if (t.is_group()) {
      TokenTree copy = t;
      copy.stream = flatten_invisible(arena, t.stream);
      out.push(copy);
    } else {
      out.push(t);
    }
  }
  return out.stream();
}

// Spans are left out, since relexed text has locations of its own; identical is the comparison
// that includes them. An invisible group counts as one tree here, so it never equals its bare
// contents.
bool same_meaning(TokenStream a, TokenStream b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.kind != y.kind) return false;
    switch (x.kind) {
      case host::TokenKind::Ident:
        if (!(x.text == y.text) || x.raw != y.raw) return false;
        break;
      case host::TokenKind::Literal:
        if (!(x.text == y.text)) return false;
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
