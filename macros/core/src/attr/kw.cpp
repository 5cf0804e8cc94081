#include "attr/kw.h"

namespace vesk::attr {

bool kw::parse_keyword(syntax::ParseStream& s, host::Str text, host::Span& span) {
  if (!s.peek_ident(text)) {
    return s.fail((host::Text(s.arena()) << "expected `" << text << "`").str());
  }
  span = s.next_tree()->span;
  return true;
}

bool expect_eq(syntax::ParseStream& s) {
  if (!s.peek_punct("=")) return s.fail("expected `=`");
  s.skip();
  return true;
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
