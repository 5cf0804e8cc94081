#include "syntax/lookahead.h"

#include "syntax/lit.h"

namespace vesk::syntax {

bool Lookahead::test(bool matched, std::string_view description) {
  if (!matched) tried_.emplace_back(description);
  return matched;
}

bool Lookahead::peek_ident(std::string_view text) {
  return test(stream_->peek_ident(text), "`" + std::string(text) + "`");
}

bool Lookahead::peek_punct(std::string_view op) {
  return test(stream_->peek_punct(op), "`" + std::string(op) + "`");
}

bool Lookahead::peek_string_literal() {
  const host::TokenTree* t = stream_->peek_tree();
  return test(t && classify_literal(*t) == LitKind::Str, "string literal");
}

bool Lookahead::peek_int_literal() {
  const host::TokenTree* t = stream_->peek_tree();
  return test(t && classify_literal(*t) == LitKind::Int, "integer literal");
}

host::Error Lookahead::error() const {
  switch (tried_.size()) {
    case 0:
      if (stream_->is_empty()) return host::Error("unexpected end of input", stream_->end_span());
      return host::Error("unexpected token", stream_->span());
    case 1: return stream_->error("expected " + tried_[0]);
    case 2: return stream_->error("expected " + tried_[0] + " or " + tried_[1]);
    default: {
      std::string msg = "expected one of: ";
      for (size_t i = 0; i < tried_.size(); ++i) {
        if (i) msg += ", ";
        msg += tried_[i];
      }
      return stream_->error(msg);
    }
  }
}

}  // namespace vesk::syntax
