// The simple argument values: `name` / `target` (string literal or identifier), `parent` /
// `follows_from` (an expression) and `skip(...)`.
#include "attr/args.h"
#include "syntax/lit.h"
#include "syntax/parse.h"

namespace vesk::attr {

// Reads argument values from the token stream, signalling failure by a false or null return. The
// string-or-identifier and expression readers consume the `=` first, while the `skip` reader takes
// its own keyword and a parenthesised list. A string literal is recognised by peeking; any other
// token goes to the identifier check, whose failure leaves a null token in `out`, so printing is
// valid only after a successful parse.
bool LitStrOrIdent::parse(syntax::ParseStream& s, LitStrOrIdent& out) {
  return read_through_fragment(s, [&](syntax::ParseStream& in) {
    const host::TokenTree* next = in.peek_tree();
    if (next && syntax::classify_literal(*next) == syntax::LitKind::Str) {
      out = LitStrOrIdent{Kind::LitStr, in.next_tree()};
      return true;
    }
    out = LitStrOrIdent{Kind::Ident, in.expect_ident()};
    return out.token != nullptr;
  });
}

host::TokenStream print(host::Arena& arena, const LitStrOrIdent& value) {
  return host::one(arena, *value.token);
}

bool parse_str_arg_value(syntax::ParseStream& s, LitStrOrIdent& out) {
  return expect_eq(s) && LitStrOrIdent::parse(s, out);
}

syntax::Node* parse_expr_arg_value(syntax::ParseStream& s) {
  return expect_eq(s) ? syntax::parse_expr(s) : nullptr;
}

// The map serves as a set of names seen, given its arena while still empty; `idents_` keeps the
// trees in written order, without repeats.
bool Skips::insert(host::Arena& arena, const host::TokenTree* ident) {
  if (!texts_.size()) texts_ = host::StrMap(arena);
  if (!texts_.insert(ident->text, 0)) return false;
  idents_.bind(arena);
  idents_.push_back(ident);
  return true;
}

bool Skips::parse(syntax::ParseStream& s, Skips& skips) {
  if (!kw::skip::parse(s)) return false;
  if (!s.peek_group(host::Delimiter::Parenthesis)) return s.fail("expected parentheses");
  syntax::Delimited parens(s);
  syntax::ParseStream& in = parens.inner;
  // The whole list is read before names are compared, so a syntax error later in the
  // list wins over a repeated name before it.
  host::Vec<const host::TokenTree*> written(s.arena());
  // `skip()` and a trailing comma pass: after the comma in `skip(a,)` the loop ends on empty
  // input.
  while (!in.is_empty()) {
    const bool read = read_through_fragment(in, [&](syntax::ParseStream& name) {
      if (!name.peek_any_ident()) return static_cast<bool>(name.fail("expected ident"));
      written.push_back(name.next_tree());
      return true;
    });
    if (!read) return false;
    if (in.is_empty()) break;
    if (!in.peek_punct(",")) return in.fail("expected `,`");
    in.skip();
  }
  parens.close();
  // Reset only here, so a syntax error inside the list leaves the caller's value untouched.
  skips = Skips();
  for (const host::TokenTree* ident : written) {
    if (!skips.insert(s.arena(), ident)) {
      // The error points at the repeat: in `skip(a, b, a)`, the second `a`.
      return s.fail_at(*ident, "tried to skip the same field twice");
    }
  }
  return true;
}

}  // namespace vesk::attr
