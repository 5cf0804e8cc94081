#include "attr/kw.h"

namespace vesk::attr {

host::Span kw::parse_keyword(syntax::ParseStream& s, std::string_view text) {
  if (!s.peek_ident(text)) throw s.error("expected `" + std::string(text) + "`");
  return s.next_tree().span;
}

void expect_eq(syntax::ParseStream& s) {
  if (!s.peek_punct("=")) throw s.error("expected `=`");
  s.skip();
}

bool is_plain_ident(const host::TokenTree* tree) {
  if (!tree || !tree->is_ident()) return false;
  return tree->raw || (tree->text != "_" && !syntax::is_keyword(tree->text));
}

const host::TokenTree* peek_through_fragment(const syntax::ParseStream& s) {
  const host::TokenTree* t = s.peek_tree();
  while (t && t->is_group(host::Delimiter::None) && t->stream.size() == 1) t = &t->stream[0];
  return t;
}

}  // namespace vesk::attr
