/*
 * Turns template text into a token stream in one left-to-right pass. The lexer recurses for each
 * delimited group, and all levels share one cursor, so a nested call leaves it just past its
 * closing character and the outer level resumes there. A `$name` is replaced by the caller's
 * tokens for that name, looked up at the moment it is met. Malformed text or an unknown name ends
 * in `internal_error`, so callers get no failure value to check.
 */
#include "syntax/template.h"

#include "host/internal.h"

namespace vesk::syntax {

using host::Delimiter;
using host::Spacing;
using host::Str;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

namespace {

bool is_template_punct(char c) {
  return Str("=<>!~+-*/%^&|@.,;:#?'").find(c) != SIZE_MAX;
}
bool is_template_ident_start(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_template_ident_char(char c) { return is_template_ident_start(c) || (c >= '0' && c <= '9'); }

class TemplateLexer {
 public:
  TemplateLexer(host::Arena& arena, Str t, host::Span span, std::initializer_list<Fill> fills)
      : arena_(arena), t_(t), span_(span), fills_(fills) {}

  TokenStream run() {
    TokenStream out = stream(0);
    if (pos_ < t_.size()) fail("unbalanced closing delimiter");
    return out;
  }

 private:
  [[noreturn]] void fail(Str what) const {
    host::internal_error((host::Text(arena_) << "malformed code template (" << what << "): " << t_).str());
  }

  // A linear search in which the first fill of a given name wins. A fill that no placeholder uses
  // goes unnoticed.
  TokenStream fill(Str name) const {
    for (const Fill& f : fills_) {
      if (f.name == name) return f.tokens;
    }
    host::internal_error(
        (host::Text(arena_) << "code template placeholder without a value: $" << name).str());
  }

  // Reads trees until the closing character `close` (0 at the top level).
  TokenStream stream(char close) {
    TokenBuilder out(arena_);
    while (true) {
      while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\t')) ++pos_;
      if (pos_ >= t_.size()) {
        if (close) fail("unclosed delimiter");
        return out.stream();
      }
      const char c = t_[pos_];
      if (c == ')' || c == ']' || c == '}') {
        if (c != close) fail("mismatched closing delimiter");
        ++pos_;
        return out.stream();
      }
      if (c == '(' || c == '[' || c == '{') {
        ++pos_;
        const Delimiter d = c == '(' ? Delimiter::Parenthesis
                            : c == '[' ? Delimiter::Bracket
                                       : Delimiter::Brace;
        const TokenStream inner = stream(c == '(' ? ')' : c == '[' ? ']' : '}');
        out.push(TokenTree::group(d, inner, span_));
      } else if (c == '$') {
        const size_t start = ++pos_;
        while (pos_ < t_.size() && is_template_ident_char(t_[pos_])) ++pos_;
        if (start == pos_) fail("`$` without a name");
        // The tokens go in with no delimiters round them, so an operator next to the placeholder
        // can bind to part of an expression; `parenthesized` prevents that. An empty fill makes
        // the placeholder vanish.
        out.append(fill(t_.sub(start, pos_ - start)));
      } else if (is_template_ident_start(c)) {
        const size_t start = pos_;
        while (pos_ < t_.size() && is_template_ident_char(t_[pos_])) ++pos_;
        out.push(TokenTree::ident(t_.sub(start, pos_ - start), span_));
      } else if (c == '"') {
        // A backslash takes the next character with it, so the inner quote of `"a\"b"` does not
        // end the string. A backslash at the very end moves the cursor one past the size, hence
        // the `>=` test below. The literal keeps both quotes.
        const size_t start = pos_++;
        while (pos_ < t_.size() && t_[pos_] != '"') pos_ += t_[pos_] == '\\' ? 2 : 1;
        if (pos_ >= t_.size()) fail("unterminated string");
        ++pos_;
        out.push(TokenTree::literal(t_.sub(start, pos_ - start), span_));
      } else if (c >= '0' && c <= '9') {
        // Letters and `_` belong to the number, so `10u8` is one literal, while a `.` ends it.
        const size_t start = pos_;
        while (pos_ < t_.size() && is_template_ident_char(t_[pos_])) ++pos_;
        out.push(TokenTree::literal(t_.sub(start, pos_ - start), span_));
      } else if (is_template_punct(c)) {
        ++pos_;
        // `pos_` is already past `c`, so this looks at the next character. In `=> x` the `=` is
        // joint because `>` follows, and the `>` is alone because a space follows. In `'a` the
        // quote is joint although a letter follows, which makes it a lifetime.
        const bool joint = pos_ < t_.size() && (is_template_punct(t_[pos_]) ||
                                                 (c == '\'' && is_template_ident_start(t_[pos_])));
        out.push(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span_));
      } else {
        fail("unexpected character");
      }
    }
  }

  host::Arena& arena_;
  Str t_;
  size_t pos_ = 0;
  host::Span span_;
  // Copying an initializer_list does not copy its elements, so the lexer must not outlive the
  // caller's list.
  std::initializer_list<Fill> fills_;
};

}  // namespace

TokenStream quote(host::Arena& arena, Str tmpl, host::Span span, std::initializer_list<Fill> fills) {
  return TemplateLexer(arena, tmpl, span, fills).run();
}

TokenStream parenthesized(host::Arena& arena, TokenStream tokens, host::Span span) {
  return host::one(arena, TokenTree::group(host::Delimiter::Parenthesis, tokens, span));
}

}  // namespace vesk::syntax
