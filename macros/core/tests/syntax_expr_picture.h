// A text picture of an expression tree for parser tests: the tokens as written, with every
// expression node of more than one token wrapped in «», so `a + b * c` pictures as
// `«a + «b * c»»` and the grouping that precedence gave is visible. Tokens are separated by
// one space, except a joint punct followed by another punct of the same node (`..`, `::`).
#pragma once

#include <string>

#include "syntax/node.h"
#include "testing/to_source.h"

namespace vesk::syntax::testing {

inline std::string picture(const Node& n);

inline std::string picture_token(const host::TokenTree& t) {
  switch (t.kind) {
    case host::TokenKind::Ident: return host::ident_text(t);
    case host::TokenKind::Literal: return host::str(t.text);
    case host::TokenKind::Punct: return std::string(1, t.ch);
    case host::TokenKind::Group:  // kept raw: macro arguments
      switch (t.delimiter) {
        case host::Delimiter::Parenthesis: return "(…)";
        case host::Delimiter::Bracket: return "[…]";
        case host::Delimiter::Brace: return "{…}";
        case host::Delimiter::None: return "⟦…⟧";
      }
  }
  return "";
}

inline std::string picture_children(const Node& n, size_t& tokens) {
  std::string out;
  bool glue = false;
  for (const Child& c : n.children) {
    std::string piece;
    if (c.node) {
      piece = picture(*c.node);
      ++tokens;
    } else {
      piece = picture_token(*c.token);
      ++tokens;
    }
    if (!out.empty() && !(glue && c.is_token() && c.token->is_punct())) out += ' ';
    out += piece;
    glue = c.is_token() && c.token->is_punct() && c.token->spacing == host::Spacing::Joint;
  }
  return out;
}

inline std::string picture(const Node& n) {
  size_t parts = 0;
  std::string inner = picture_children(n, parts);
  if (n.kind == Kind::Group) {
    switch (n.delim) {
      case host::Delimiter::Parenthesis: return "(" + inner + ")";
      case host::Delimiter::Bracket: return "[" + inner + "]";
      case host::Delimiter::Brace: return "{" + inner + "}";
      case host::Delimiter::None: return "⟦" + inner + "⟧";
    }
  }
  if (is_expr(n.kind) && parts > 1) return "«" + inner + "»";
  return inner;
}

}  // namespace vesk::syntax::testing
