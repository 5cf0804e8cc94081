/*
 * Small token checks shared by the argument parsers: two consume a token or record an error, two
 * only look ahead.
 */
#include "attr/kw.h"

namespace vesk::attr {

bool kw::parse_keyword(syntax::ParseStream& s, syntax::Word keyword, host::Span& span) {
  if (!s.peek(keyword)) {
    return s.fail((host::Text(s.arena()) << "expected `" << keyword << "`").str());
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
  // `r#type` passes although `type` is a keyword.
  if (tree->raw) return true;
  return !tree->is_ident(syntax::keyword::Underscore) && !syntax::is_keyword(tree->text);
}

const host::TokenTree* peek_through_fragment(const syntax::ParseStream& s) {
  const host::TokenTree* t = s.peek_tree();
  if (!t) return nullptr;
  // An invisible group with no tree or several is returned as the group itself, which
  // is_plain_ident then rejects.
  const host::TokenTree& fragment = host::innermost_group(*t);
  return fragment.is_group(host::Delimiter::None) && fragment.stream.size() == 1
             ? &fragment.stream[0]
             : &fragment;
}

}  // namespace vesk::attr
