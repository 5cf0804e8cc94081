#include "rust_printer.h"

#include <optional>
#include <string>

#include "syntax/lit.h"
#include "syntax/parse_stream.h"
#include "testing/lexer.h"
#include "testing/to_source.h"

namespace vesk::tools {
namespace {

using host::Delimiter;
using host::Spacing;
using host::TokenKind;
using host::TokenStream;
using host::TokenTree;

class Printer {
 public:
  std::string out;

  // `block` is true for the file and the contents of braces, where statements and items
  // go on lines of their own.
  void stream(TokenStream s, bool block) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (block) {
        if (const size_t used = doc_comment(s, i)) {
          i += used - 1;
          newline();
          continue;
        }
      }
      const TokenTree& t = s[i];
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      separate(t);
      tree(t);
      // The second colon of a path's `::` glues to the segment after it.
      after_path_colons_ = prev_ && prev_->is_joint_punct(':') && t.is_punct(':');
      prev_ = &t;
      if (block && next && ends_line(s, i, *next)) newline();
    }
  }

 private:
  void tree(const TokenTree& t) {
    switch (t.kind) {
      case TokenKind::Ident: out += host::ident_text(t); break;
      case TokenKind::Literal: out += host::str(t.text); break;
      case TokenKind::Punct: out += t.ch; break;
      case TokenKind::Group: group(t); break;
    }
  }

  void group(const TokenTree& g) {
    switch (g.delimiter) {
      case Delimiter::Parenthesis: inline_group(g, '(', ')'); break;
      case Delimiter::Bracket: inline_group(g, '[', ']'); break;
      // A none-delimited group has no text of its own; its tokens stand in its place.
      case Delimiter::None: inline_group(g, 0, 0); break;
      case Delimiter::Brace:
        if (g.stream.empty()) {
          out += "{}";
          break;
        }
        out += '{';
        ++indent_;
        newline();
        prev_ = nullptr;
        stream(g.stream, true);
        --indent_;
        newline();
        out += '}';
        break;
    }
  }

  void inline_group(const TokenTree& g, char open, char close) {
    if (open) out += open;
    prev_ = nullptr;
    stream(g.stream, false);
    if (close) out += close;
  }

  // A doc attribute at `i` (`#[doc = "..."]`, `#![doc = "..."]`) written back as the doc
  // comment it most likely came from, when that comment lexes to the very same tokens;
  // returns the number of token trees it stands for, 0 when it is written as tokens.
  size_t doc_comment(TokenStream s, size_t i) {
    if (i + 1 >= s.size() || !s[i].is_punct('#') || s[i].spacing != Spacing::Alone) return 0;
    const bool inner = s[i + 1].is_punct('!') && s[i + 1].spacing == Spacing::Alone;
    const size_t n = inner ? 3 : 2;
    if (i + n > s.size() || !s[i + n - 1].is_group(Delimiter::Bracket)) return 0;
    const TokenStream body = s[i + n - 1].stream;
    if (body.size() != 3 || !body[0].is_ident("doc") || !body[1].is_punct('=') ||
        body[1].spacing != Spacing::Alone || !body[2].is_literal()) {
      return 0;
    }
    host::Arena arena;
    host::Str value;
    if (!syntax::string_value(arena, body[2].text, value)) return 0;
    const std::optional<std::string> text = host::str(value);
    const std::string candidates[] = {std::string(inner ? "//!" : "///") + *text,
                                      std::string("/*") + (inner ? "!" : "*") + *text + "*/"};
    for (const std::string& comment : candidates) {
      if (!lexes_to(comment + "\n", s, i, n)) continue;
      if (at_line_content()) newline();
      out += comment;
      keep_trailing_ = comment.size();
      return n;
    }
    return 0;
  }

  static bool lexes_to(const std::string& text, TokenStream s, size_t i, size_t n) {
    try {
      const host::LexedSource source = host::lex(text);
      const TokenStream lexed = source.tokens;
      if (lexed.size() != n) return false;
      for (size_t k = 0; k < n; ++k) {
        if (!host::same_tokens(lexed[k], s[i + k])) return false;
      }
      return true;
    } catch (const host::LexError&) {
      return false;
    }
  }

  bool at_line_content() const {
    const size_t line_start = out.rfind('\n');
    const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
    return out.find_first_not_of(' ', from) != std::string::npos;
  }

  void newline() {
    // Spaces the printer wrote go; a comment's own trailing spaces are part of its text.
    if (keep_trailing_ == 0) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    keep_trailing_ = 0;
    out += '\n';
    out.append(static_cast<size_t>(indent_) * 4, ' ');
    prev_ = nullptr;
  }

  // Writes the space, if any, that goes between the previous token and `t`. A space is
  // needed wherever gluing would change the tokens: two words, an alone punctuation
  // character before another one, `/` before `/` or `*` (a comment).
  void separate(const TokenTree& t) {
    const TokenTree* p = prev_;
    if (p == nullptr) return;
    if (p->is_punct()) {
      if (p->spacing == Spacing::Joint) return;  // `::`, `->`, the quote of a lifetime
      if (t.is_punct()) {
        if (p->ch == '&' && t.is_joint_punct('\'')) return;  // `&'a T`
        out += ' ';
        return;
      }
      // `x.y`, `a::b`, `#[attr]`, `&x`, `!x`, `$name`
      if (p->ch == '.' || p->ch == '#' || p->ch == '$' || (p->ch == ':' && after_path_colons_)) {
        return;
      }
      if (p->ch == '!' && t.is_group()) return;  // `name!(...)`, `#![attr]`
      if (p->ch == '&' && (t.is_ident("self") || t.is_ident("mut"))) return;
      out += ' ';
      return;
    }
    if (t.is_punct()) {
      // `a, b`, `x;`, `x.y`, `x?` read better glued; a dot after a literal could merge
      // into it (`1.` `.`), so it keeps its space.
      if (t.ch == ',' || t.ch == ';' || t.ch == '?' || (t.ch == '.' && !p->is_literal())) return;
      if (t.ch == ':' && t.spacing == Spacing::Alone) return;  // `x: T`
      // `a::b`, `name!(...)`, but `if ::x`, `if !x`
      if ((t.ch == ':' || (t.ch == '!' && t.spacing == Spacing::Alone)) && is_word(*p)) return;
      out += ' ';
      return;
    }
    // A call or an index directly after a word or a closing group.
    if (t.is_group(Delimiter::Parenthesis) || t.is_group(Delimiter::Bracket)) {
      if (is_word(*p) || p->is_ident("pub")) return;  // `f(x)`, `v[0]`, `pub(crate)`
      if (p->is_group(Delimiter::Parenthesis) || p->is_group(Delimiter::Bracket)) return;
    }
    out += ' ';
  }

  // An identifier that is not a keyword, or a keyword that starts a path (`self::x`).
  static bool is_word(const TokenTree& t) {
    if (!t.is_ident()) return false;
    if (t.raw || !syntax::is_keyword(t.text)) return true;
    return t.text == "self" || t.text == "Self" || t.text == "super" || t.text == "crate";
  }

  // After `;`, after an attribute, and after a brace group that is not followed by
  // punctuation, `else` or a parenthesis or bracket group (two brace groups in a row are
  // two statements, `if c {} {}`, and written on one line they read as a missing `else`).
  static bool ends_line(TokenStream s, size_t i, const TokenTree& next) {
    const TokenTree& t = s[i];
    if (t.is_punct(';')) return true;
    if (t.is_group(Delimiter::Bracket) && i > 0 &&
        (s[i - 1].is_punct('#') || (s[i - 1].is_punct('!') && i > 1 && s[i - 2].is_punct('#')))) {
      return true;
    }
    if (t.is_group(Delimiter::Brace)) {
      return (!next.is_punct() || next.is_punct('#')) && !next.is_ident("else") &&
             !next.is_group(Delimiter::Parenthesis) && !next.is_group(Delimiter::Bracket) &&
             !next.is_group(Delimiter::None);
    }
    return false;
  }

  const TokenTree* prev_ = nullptr;
  bool after_path_colons_ = false;
  size_t keep_trailing_ = 0;  // nonzero right after a comment was written
  int indent_ = 0;
};

}  // namespace

std::string print_rust(host::TokenStream tokens) {
  Printer p;
  p.stream(tokens, true);
  while (!p.out.empty() && (p.out.back() == ' ' || p.out.back() == '\n')) p.out.pop_back();
  p.out += '\n';
  return p.out;
}

}  // namespace vesk::tools
