// The simple argument values: `name` / `target` (string literal or identifier), `parent` /
// `follows_from` (an expression) and `skip(...)`.
#include "attr/args.h"
#include "syntax/lit.h"
#include "syntax/parse.h"

namespace vesk::attr {

LitStrOrIdent LitStrOrIdent::parse(syntax::ParseStream& s) {
  return read_through_fragment(s, [](syntax::ParseStream& in) {
    const host::TokenTree* next = in.peek_tree();
    if (next && syntax::classify_literal(*next) == syntax::LitKind::Str) {
      return LitStrOrIdent{Kind::LitStr, in.next_tree()};
    }
    return LitStrOrIdent{Kind::Ident, in.expect_ident()};
  });
}

void print(const LitStrOrIdent& value, host::TokenStream& out) { out.push(value.token); }

host::TokenStream print(const LitStrOrIdent& value) {
  host::TokenStream out;
  print(value, out);
  return out;
}

LitStrOrIdent parse_str_arg_value(syntax::ParseStream& s) {
  expect_eq(s);
  return LitStrOrIdent::parse(s);
}

OwnedNode parse_expr_arg_value(syntax::ParseStream& s) {
  expect_eq(s);
  return OwnedNode(syntax::parse_expr(s));
}

bool Skips::contains(std::string_view text) const { return texts_.find(text) != texts_.end(); }

bool Skips::insert(const host::TokenTree& ident) {
  if (!texts_.insert(ident.text).second) return false;
  idents_.push_back(ident);
  return true;
}

Skips Skips::parse(syntax::ParseStream& s) {
  kw::skip::parse(s);
  if (!s.peek_group(host::Delimiter::Parenthesis)) throw s.error("expected parentheses");
  syntax::ParseStream in = s.enter(*s.peek_tree());
  s.skip();
  // The whole list is read before names are compared, so a syntax error later in the
  // list wins over a repeated name before it.
  std::vector<host::TokenTree> written;
  while (!in.is_empty()) {
    written.push_back(read_through_fragment(in, [](syntax::ParseStream& name) {
      if (!name.peek_any_ident()) throw name.error("expected ident");
      return name.next_tree();
    }));
    if (in.is_empty()) break;
    if (!in.peek_punct(",")) throw in.error("expected `,`");
    in.skip();
  }
  Skips skips;
  for (const host::TokenTree& ident : written) {
    if (!skips.insert(ident)) {
      throw syntax::ParseStream::error_at(ident, "tried to skip the same field twice");
    }
  }
  return skips;
}

}  // namespace vesk::attr
