#include "syntax/template.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::syntax {

using host::Delimiter;
using host::Spacing;
using host::TokenStream;
using host::TokenTree;

namespace {

bool is_punct_char(char c) {
  return std::string_view("=<>!~+-*/%^&|@.,;:#?'").find(c) != std::string_view::npos;
}
bool is_ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

class TemplateLexer {
 public:
  TemplateLexer(std::string_view t, host::Span span, std::initializer_list<Fill> fills)
      : t_(t), span_(span), fills_(fills) {}

  TokenStream run() {
    TokenStream out = stream(0);
    if (pos_ < t_.size()) fail("unbalanced closing delimiter");
    return out;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::logic_error(std::string("malformed code template (") + what + "): " + std::string(t_));
  }

  const TokenStream& fill(std::string_view name) const {
    for (const Fill& f : fills_) {
      if (f.name == name) return f.tokens;
    }
    throw std::logic_error("code template placeholder without a value: $" + std::string(name));
  }

  // Reads trees until the closing character `close` (0 at the top level).
  TokenStream stream(char close) {
    TokenStream out;
    while (true) {
      while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\t')) ++pos_;
      if (pos_ >= t_.size()) {
        if (close) fail("unclosed delimiter");
        return out;
      }
      const char c = t_[pos_];
      if (c == ')' || c == ']' || c == '}') {
        if (c != close) fail("mismatched closing delimiter");
        ++pos_;
        return out;
      }
      if (c == '(' || c == '[' || c == '{') {
        ++pos_;
        const Delimiter d = c == '(' ? Delimiter::Parenthesis
                            : c == '[' ? Delimiter::Bracket
                                       : Delimiter::Brace;
        TokenStream inner = stream(c == '(' ? ')' : c == '[' ? ']' : '}');
        out.push(TokenTree::group(d, std::move(inner), span_));
      } else if (c == '$') {
        const size_t start = ++pos_;
        while (pos_ < t_.size() && is_ident_char(t_[pos_])) ++pos_;
        if (start == pos_) fail("`$` without a name");
        out.append(fill(t_.substr(start, pos_ - start)));
      } else if (is_ident_start(c)) {
        const size_t start = pos_;
        while (pos_ < t_.size() && is_ident_char(t_[pos_])) ++pos_;
        out.push(TokenTree::ident(t_.substr(start, pos_ - start), span_));
      } else if (c == '"') {
        const size_t start = pos_++;
        while (pos_ < t_.size() && t_[pos_] != '"') pos_ += t_[pos_] == '\\' ? 2 : 1;
        if (pos_ >= t_.size()) fail("unterminated string");
        ++pos_;
        out.push(TokenTree::literal(t_.substr(start, pos_ - start), span_));
      } else if (c >= '0' && c <= '9') {
        const size_t start = pos_;
        while (pos_ < t_.size() && is_ident_char(t_[pos_])) ++pos_;
        out.push(TokenTree::literal(t_.substr(start, pos_ - start), span_));
      } else if (is_punct_char(c)) {
        ++pos_;
        const bool joint = pos_ < t_.size() && (is_punct_char(t_[pos_]) ||
                                                 (c == '\'' && is_ident_start(t_[pos_])));
        out.push(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span_));
      } else {
        fail("unexpected character");
      }
    }
  }

  std::string_view t_;
  size_t pos_ = 0;
  host::Span span_;
  std::initializer_list<Fill> fills_;
};

}  // namespace

TokenStream quote(std::string_view tmpl, host::Span span, std::initializer_list<Fill> fills) {
  return TemplateLexer(tmpl, span, fills).run();
}

TokenStream one(TokenTree tree) {
  TokenStream s;
  s.push(std::move(tree));
  return s;
}

TokenStream parenthesized(TokenStream tokens, host::Span span) {
  return one(TokenTree::group(host::Delimiter::Parenthesis, std::move(tokens), span));
}

}  // namespace vesk::syntax
