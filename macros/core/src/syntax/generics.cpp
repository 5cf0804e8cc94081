// Generic parameters, `for<..>` binders, bounds and where clauses.
#include "syntax/peek.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {


// `'a + 'b + ...` (Role::Bound), a trailing `+` accepted.
void parse_lifetime_bounds(ParseStream& s, Node& into) {
  while (peek_any_lifetime(s)) {
    into.add(Role::Bound, parse_lifetime(s));
    if (!s.peek_punct("+")) break;
    into.add(Role::None, s.next_tree());
  }
}

// After an element of a `<...>` list: a `,` (consumed, returns true to go on) or the `>`.
bool list_continues(ParseStream& s, Node& into) {
  if (s.peek_punct(">")) return false;
  if (!s.peek_punct(",")) throw_expected_comma_or(s, ">");
  into.add(Role::None, s.next_tree());
  return true;
}

NodePtr parse_lifetime_param_rest(ParseStream& s, NodePtr param) {
  param->kind = Kind::LifetimeParam;
  param->add(Role::Lifetime, parse_lifetime(s));
  if (peek_single_colon(s)) {
    param->add(Role::None, s.next_tree());
    parse_lifetime_bounds(s, *param);
  }
  return param;
}

NodePtr parse_generic_param(ParseStream& s) {
  auto param = make_node(Kind::TypeParam);
  parse_outer_attrs(s, *param);
  if (peek_any_lifetime(s)) return parse_lifetime_param_rest(s, std::move(param));
  if (s.peek_ident("const")) {
    param->kind = Kind::ConstParam;
    param->add(Role::Keyword, s.next_tree());
    param->add(Role::Name, s.expect_ident());
    s.expect_punct(":", *param);
    param->add(Role::Type, parse_type(s));
    if (s.peek_punct("=")) {
      param->add(Role::None, s.next_tree());
      if (peek_const_arg(s)) {
        param->add(Role::Expr, parse_const_arg(s));
      } else {
        param->add(Role::Type, parse_type(s));  // a path naming a constant
      }
    }
    return param;
  }
  param->add(Role::Name, s.expect_ident());
  if (peek_single_colon(s)) {
    param->add(Role::None, s.next_tree());
    parse_bound_list(s, *param, true, false);
  }
  if (s.peek_punct("=")) {
    param->add(Role::None, s.next_tree());
    param->add(Role::Type, parse_type(s));
  }
  return param;
}

// Modifiers of a trait bound: `?`, `~const`, `const`, `async`.
void parse_bound_modifiers(ParseStream& s, Node& bound) {
  for (;;) {
    if (s.peek_punct("?")) {
      bound.add(Role::None, s.next_tree());
    } else if (s.peek_punct("~") && s.peek_ident("const", 1)) {
      bound.add(Role::None, s.next_tree());
      bound.add(Role::Keyword, s.next_tree());
    } else if (s.peek_ident("const") || s.peek_ident("async")) {
      bound.add(Role::Keyword, s.next_tree());
    } else {
      return;
    }
  }
}

// [for<..>] modifiers [for<..>] Path, appended to `bound`.
void parse_trait_bound_parts(ParseStream& s, Node& bound, bool has_binder) {
  if (!has_binder && s.peek_ident("for")) {
    bound.add(Role::Generics, parse_bound_lifetimes(s));
    has_binder = true;
  }
  parse_bound_modifiers(s, bound);
  if (!has_binder && s.peek_ident("for")) bound.add(Role::Generics, parse_bound_lifetimes(s));
  bound.add(Role::Path, parse_path_or_fragment(s, PathStyle::Type));
}

bool peek_bound_group(const ParseStream& s) {
  return s.peek_group(Delimiter::Parenthesis) || s.peek_group(Delimiter::None);
}

// `(Bound)`, or a bound passed on by a macro in an invisible group: the group holds the
// parts of the bound, or another such group.
void parse_grouped_bound(ParseStream& s, Node& bound) {
  NestingGuard guard(s);
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  if (peek_bound_group(inner)) {
    parse_grouped_bound(inner, *g);
  } else {
    parse_trait_bound_parts(inner, *g, false);
  }
  s.leave(inner, group.delimiter);
  bound.add(Role::None, std::move(g));
}

// `use<'a, T, Self>`
NodePtr parse_precise_capture(ParseStream& s) {
  auto capture = make_node(Kind::PreciseCapture);
  capture->add(Role::Keyword, s.next_tree());
  s.expect_punct("<", *capture);
  while (!s.peek_punct(">")) {
    if (peek_any_lifetime(s)) {
      capture->add(Role::Lifetime, parse_lifetime(s));
    } else if (s.peek_ident("Self")) {
      capture->add(Role::Name, s.next_tree());
    } else {
      capture->add(Role::Name, s.expect_ident());
    }
    if (!list_continues(s, *capture)) break;
  }
  capture->add(Role::None, s.next_tree());
  return capture;
}

NodePtr parse_bound(ParseStream& s) {
  if (peek_any_lifetime(s)) return parse_lifetime(s);
  if (s.peek_ident("use") && s.peek_punct("<", 1)) return parse_precise_capture(s);
  if (peek_bound_group(s)) {
    auto bound = make_node(Kind::TraitBound);
    parse_grouped_bound(s, *bound);
    return bound;
  }
  return parse_trait_bound(s, nullptr);
}

bool peek_predicate_start(const ParseStream& s) {
  if (peek_any_lifetime(s) || s.peek_ident("for") || peek_path_start(s)) return true;
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  if (t->is_group()) return t->delimiter != Delimiter::Brace;
  if (t->is_punct()) return t->ch == '&' || t->ch == '*' || t->ch == '<' || t->ch == '!';
  if (t->is_ident() && !t->raw) {
    return t->text == "_" || t->text == "impl" || t->text == "dyn" || t->text == "fn" ||
           t->text == "unsafe" || t->text == "extern";
  }
  return false;
}

NodePtr parse_where_predicate(ParseStream& s) {
  auto pred = make_node(Kind::WherePredicate);
  if (peek_any_lifetime(s)) {
    pred->add(Role::Lifetime, parse_lifetime(s));
    s.expect_punct(":", *pred);
    parse_lifetime_bounds(s, *pred);
    return pred;
  }
  if (s.peek_ident("for")) pred->add(Role::Generics, parse_bound_lifetimes(s));
  pred->add(Role::Type, parse_type(s));
  if (!peek_single_colon(s)) throw s.error("expected `:`");
  pred->add(Role::None, s.next_tree());
  parse_bound_list(s, *pred, true, false);
  return pred;
}

}  // namespace

NodePtr parse_generic_params(ParseStream& s) {
  auto params = make_node(Kind::GenericParams);
  s.expect_punct("<", *params);
  while (!s.peek_punct(">")) {
    params->add(Role::GenericParam, parse_generic_param(s));
    if (!list_continues(s, *params)) break;
  }
  params->add(Role::None, s.next_tree());
  return params;
}

NodePtr parse_bound_lifetimes(ParseStream& s) {
  auto binder = make_node(Kind::BoundLifetimes);
  s.expect_keyword("for", *binder);
  s.expect_punct("<", *binder);
  while (!s.peek_punct(">")) {
    auto param = make_node(Kind::LifetimeParam);
    parse_outer_attrs(s, *param);
    if (!peek_any_lifetime(s)) throw s.error("expected lifetime");
    binder->add(Role::GenericParam, parse_lifetime_param_rest(s, std::move(param)));
    if (!list_continues(s, *binder)) break;
  }
  binder->add(Role::None, s.next_tree());
  return binder;
}

bool peek_bound_start(const ParseStream& s) {
  if (peek_any_lifetime(s) || s.peek_punct("?") || s.peek_punct("~") || peek_path_start(s)) {
    return true;
  }
  if (peek_bound_group(s)) return true;
  return s.peek_ident("for") || s.peek_ident("use") || s.peek_ident("const") ||
         s.peek_ident("async");
}

NodePtr parse_trait_bound(ParseStream& s, NodePtr binder) {
  NestingGuard guard(s);
  auto bound = make_node(Kind::TraitBound);
  const bool has_binder = binder != nullptr;
  if (binder) bound->add(Role::Generics, std::move(binder));
  parse_trait_bound_parts(s, *bound, has_binder);
  return bound;
}

void parse_bound_list(ParseStream& s, Node& into, bool allow_plus, bool require_one) {
  if (!peek_bound_start(s)) {
    if (require_one) throw s.error("expected trait bound");
    return;
  }
  into.add(Role::Bound, parse_bound(s));
  while (allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
    into.add(Role::None, s.next_tree());
    if (!peek_bound_start(s)) break;
    into.add(Role::Bound, parse_bound(s));
  }
}

void parse_bounds(ParseStream& s, Node& into) { parse_bound_list(s, into, true, false); }

NodePtr parse_where_clause(ParseStream& s) {
  auto clause = make_node(Kind::WhereClause);
  s.expect_keyword("where", *clause);
  while (peek_predicate_start(s)) {
    clause->add(Role::Predicate, parse_where_predicate(s));
    if (!s.peek_punct(",")) break;
    clause->add(Role::None, s.next_tree());
  }
  return clause;
}

}  // namespace vesk::syntax
