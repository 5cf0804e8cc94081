#include "rust_printer.h"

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
  void stream(const TokenStream& s, bool block) {
    for (size_t i = 0; i < s.size(); ++i) {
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
      case TokenKind::Ident: out += t.ident_text(); break;
      case TokenKind::Literal: out += t.text; break;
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

  void newline() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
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
      if (t.ch == ':') return;  // `x: T`, `a::b`
      if (t.ch == '!' && t.spacing == Spacing::Alone && p->is_ident()) return;  // `name!(...)`
      out += ' ';
      return;
    }
    // A call or an index directly after a word or a closing group.
    if (t.is_group(Delimiter::Parenthesis) || t.is_group(Delimiter::Bracket)) {
      if (p->is_ident() && !is_spaced_keyword(p->text)) return;
      if (p->is_group(Delimiter::Parenthesis) || p->is_group(Delimiter::Bracket)) return;
    }
    out += ' ';
  }

  static bool is_spaced_keyword(const std::string& w) {
    return w == "if" || w == "while" || w == "match" || w == "in" || w == "return" ||
           w == "for" || w == "let" || w == "mut" || w == "move" || w == "as" || w == "impl" ||
           w == "dyn" || w == "where" || w == "else" || w == "break" || w == "yield";
  }

  // After `;`, after an attribute, and after a brace group that is not followed by
  // punctuation or `else`.
  static bool ends_line(const TokenStream& s, size_t i, const TokenTree& next) {
    const TokenTree& t = s[i];
    if (t.is_punct(';')) return true;
    if (t.is_group(Delimiter::Bracket) && i > 0 &&
        (s[i - 1].is_punct('#') || (s[i - 1].is_punct('!') && i > 1 && s[i - 2].is_punct('#')))) {
      return true;
    }
    if (t.is_group(Delimiter::Brace)) {
      return (!next.is_punct() || next.is_punct('#')) && !next.is_ident("else") &&
             !next.is_group();
    }
    return false;
  }

  const TokenTree* prev_ = nullptr;
  bool after_path_colons_ = false;
  int indent_ = 0;
};

}  // namespace

std::string print_rust(const TokenStream& tokens) {
  Printer p;
  p.stream(tokens, true);
  while (!p.out.empty() && (p.out.back() == ' ' || p.out.back() == '\n')) p.out.pop_back();
  p.out += '\n';
  return p.out;
}

}  // namespace vesk::tools
