#include "host/error.h"

namespace vesk::host {

void Error::combine(Error other) {
  for (auto& m : other.messages_) messages_.push_back(std::move(m));
}

TokenStream Error::to_compile_error() const {
  TokenStream out;
  for (const ErrorMessage& m : messages_) {
    out.push(TokenTree::punct(':', Spacing::Joint, m.start));
    out.push(TokenTree::punct(':', Spacing::Alone, m.start));
    out.push(TokenTree::ident("core", m.start));
    out.push(TokenTree::punct(':', Spacing::Joint, m.start));
    out.push(TokenTree::punct(':', Spacing::Alone, m.start));
    out.push(TokenTree::ident("compile_error", m.start));
    out.push(TokenTree::punct('!', Spacing::Alone, m.start));
    TokenStream body;
    body.push(TokenTree::string_literal(m.text, m.end));
    out.push(TokenTree::group(Delimiter::Brace, std::move(body), m.end));
  }
  return out;
}

}  // namespace vesk::host
