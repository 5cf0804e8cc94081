#include "host/token.h"

#include <cstdio>

namespace vesk::host {

const TokenTree* TokenStream::begin() const { return trees_ ? trees_->data() : nullptr; }
const TokenTree* TokenStream::end() const {
  return trees_ ? trees_->data() + trees_->size() : nullptr;
}

std::vector<TokenTree>& TokenStream::mut() {
  if (!trees_) {
    trees_ = std::make_shared<std::vector<TokenTree>>();
  } else if (trees_.use_count() > 1) {
    trees_ = std::make_shared<std::vector<TokenTree>>(*trees_);
  }
  return *trees_;
}

void TokenStream::push(TokenTree tree) { mut().push_back(std::move(tree)); }

void TokenStream::append(const TokenStream& other) {
  if (other.empty()) return;
  if (empty()) {
    trees_ = other.trees_;
    return;
  }
  auto& v = mut();
  v.insert(v.end(), other.begin(), other.end());
}

void TokenStream::reserve(size_t n) { mut().reserve(n); }

TokenTree TokenTree::ident(std::string_view text, Span span, bool raw) {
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

TokenTree TokenTree::literal(std::string_view text, Span span) {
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
  t.stream = std::move(stream);
  t.span = spans.whole;
  t.open = spans.open;
  t.close = spans.close;
  return t;
}

TokenTree TokenTree::string_literal(std::string_view value, Span span) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return literal(out, span);
}

bool same_tokens(const TokenTree& a, const TokenTree& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident: return a.raw == b.raw && a.text == b.text;
    case TokenKind::Literal: return a.text == b.text;
    case TokenKind::Punct: return a.ch == b.ch && a.spacing == b.spacing;
    case TokenKind::Group:
      return a.delimiter == b.delimiter && same_tokens(a.stream, b.stream);
  }
  return false;
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_tokens(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace vesk::host
