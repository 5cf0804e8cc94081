// Generic parameters, `for<..>` binders, bounds and where clauses.
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/peek.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// `'a + 'b + ...` (Role::Bound), a trailing `+` accepted.
bool parse_lifetime_bounds(ParseStream& s, Node& into) {
  // The test at the top ends the list both when it is empty, as in `'a:`, and after a trailing
  // `+`: `'a + 'b +` gives Bound, `+`, Bound, `+` and stops at the next token that is no lifetime.
  while (peek_any_lifetime(s)) {
    if (!into.add(Role::Bound, parse_lifetime(s))) return {};
    if (!s.peek_punct("+")) break;
    into.add(Role::None, s.next_tree());
  }
  return true;
}

// After an element of a `<...>` list: a `,` (consumed, `more` set to go on) or the `>`.
bool list_continues(ParseStream& s, Node& into, bool& more) {
  more = false;
  // The `>` stays in the stream. The callers take it after their loop, so an empty list and one
  // ending in a comma finish the same way.
  if (s.peek_punct(">")) return true;
  if (!s.peek_punct(",")) return fail_expected_comma_or(s, ">");
  into.add(Role::None, s.next_tree());
  more = true;
  return true;
}

// Completes a parameter whose outer attributes, if any, are already in `param`. The kind is set
// here because parse_generic_param makes its node as a TypeParam before it knows what follows the
// attributes.
Node* parse_lifetime_param_rest(ParseStream& s, Node* param) {
  param->kind = Kind::LifetimeParam;
  if (!param->add(Role::Lifetime, parse_lifetime(s))) return {};
  if (peek_single_colon(s)) {
    param->add(Role::None, s.next_tree());
    if (!parse_lifetime_bounds(s, *param)) return {};
  }
  return param;
}

// One parameter of a `<...>` list. Attributes come first whatever the kind, so the node starts as
// a TypeParam and is retagged once a lifetime or `const` shows up.
Node* parse_generic_param(ParseStream& s) {
  Node* param = s.make(Kind::TypeParam);
  if (!parse_outer_attrs(s, *param)) return {};
  if (peek_any_lifetime(s)) return parse_lifetime_param_rest(s, param);
  if (s.peek(keyword::Const)) {
    param->kind = Kind::ConstParam;
    param->add(Role::Keyword, s.next_tree());
    if (!param->add(Role::Name, s.expect_ident())) return {};
    if (!s.expect_punct(":", *param)) return {};
    if (!param->add(Role::Type, parse_type(s))) return {};
    if (s.peek_punct("=")) {
      param->add(Role::None, s.next_tree());
      // A default that peek_const_arg recognises is stored as Role::Expr, any other as Role::Type,
      // so code reading the default has to look for both roles.
      if (peek_const_arg(s)) {
        if (!param->add(Role::Expr, parse_const_arg(s))) return {};
      } else if (!param->add(Role::Type, parse_type(s))) {  // a path naming a constant
        return {};
      }
    }
    return param;
  }
  if (!param->add(Role::Name, s.expect_ident())) return {};
  if (peek_single_colon(s)) {
    param->add(Role::None, s.next_tree());
    // Bounds are optional after the colon: in `T: = u8` the list adds nothing and the `=` is left
    // for the default below.
    if (!parse_bound_list(s, *param, true, false)) return {};
  }
  if (s.peek_punct("=")) {
    param->add(Role::None, s.next_tree());
    if (!param->add(Role::Type, parse_type(s))) return {};
  }
  return param;
}

// Modifiers of a trait bound: `?`, `~const`, `const`, `async`.
void parse_bound_modifiers(ParseStream& s, Node& bound) {
  for (;;) {
    if (s.peek_punct("?")) {
      bound.add(Role::None, s.next_tree());
    } else if (s.peek_punct("~") && s.peek(keyword::Const, 1)) {
      bound.add(Role::None, s.next_tree());
      bound.add(Role::Keyword, s.next_tree());
    } else if (s.peek(keyword::Const) || s.peek(keyword::Async)) {
      bound.add(Role::Keyword, s.next_tree());
    } else {
      return;
    }
  }
}

// [for<..>] modifiers [for<..>] Path, appended to `bound`.
bool parse_trait_bound_parts(ParseStream& s, Node& bound, bool has_binder) {
  if (!has_binder && s.peek(keyword::For)) {
    if (!bound.add(Role::Generics, parse_bound_lifetimes(s))) return {};
    has_binder = true;
  }
  parse_bound_modifiers(s, bound);
  // The binder may stand on either side of the modifiers, `for<'a> ?Trait` or `?for<'a> Trait`,
  // but is read once at most: after a first one, a second `for` is left to the path parser.
  if (!has_binder && s.peek(keyword::For) && !bound.add(Role::Generics, parse_bound_lifetimes(s))) {
    return {};
  }
  return bound.add(Role::Path, parse_path_or_fragment(s, PathStyle::Type));
}

bool peek_bound_group(const ParseStream& s) {
  return s.peek_group(Delimiter::Parenthesis) || s.peek_group(Delimiter::None);
}

// `(Bound)`, or a bound passed on by a macro in an invisible group: the group holds the
// parts of the bound, or another such group.
bool parse_grouped_bound(ParseStream& s, Node& bound) {
  return bound.add(Role::Contents, parse_nested_group(s, [](ParseStream& inner, Node& group) {
    // For `((?Sized))` the outer group sees another group and recurses into it; the inner one then
    // reads `?` and the path. A binder inside the parentheses is read there, hence the `false`.
    return peek_bound_group(inner) ? parse_grouped_bound(inner, group)
                                   : parse_trait_bound_parts(inner, group, false);
  }));
}

// `use<'a, T, Self>`
Node* parse_precise_capture(ParseStream& s) {
  Node* capture = s.make(Kind::PreciseCapture);
  capture->add(Role::Keyword, s.next_tree());
  if (!s.expect_punct("<", *capture)) return {};
  while (!s.peek_punct(">")) {
    if (peek_any_lifetime(s)) {
      if (!capture->add(Role::Lifetime, parse_lifetime(s))) return {};
    } else if (s.peek(keyword::SelfType)) {
      capture->add(Role::Name, s.next_tree());
    } else if (!capture->add(Role::Name, s.expect_ident())) {
      return {};
    }
    bool more = false;
    if (!list_continues(s, *capture, more)) return {};
    if (!more) break;
  }
  // The loop is left without an error only when `>` is next, so this takes the closing bracket,
  // also for an empty `use<>`.
  capture->add(Role::None, s.next_tree());
  return capture;
}

// A lifetime bound comes back as the bare lifetime node and `use<..>` as a PreciseCapture; the
// other forms are wrapped in a TraitBound.
Node* parse_bound(ParseStream& s) {
  if (peek_any_lifetime(s)) return parse_lifetime(s);
  if (s.peek(keyword::Use) && s.peek_punct("<", 1)) return parse_precise_capture(s);
  if (peek_bound_group(s)) {
    Node* bound = s.make(Kind::TraitBound);
    if (!parse_grouped_bound(s, *bound)) return {};
    return bound;
  }
  return parse_trait_bound(s, nullptr);
}

// Tells parse_where_clause whether another predicate follows. A token that can start a type but is
// missing here would end the clause early and be left to the caller.
bool peek_predicate_start(const ParseStream& s) {
  if (peek_any_lifetime(s) || s.peek(keyword::For) || peek_path_start(s)) return true;
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  // A brace group is the body of the item, not a type: in `where T: A, {` the clause has to end
  // before it.
  if (t->is_group()) return t->delimiter != Delimiter::Brace;
  if (t->is_punct()) return t->ch == '&' || t->ch == '*' || t->ch == '<' || t->ch == '!';
  // A raw identifier such as `r#impl` is a plain name, so it must not match the keywords below.
  if (t->is_ident() && !t->raw) {
    return t->is_ident(keyword::Underscore) || t->is_ident(keyword::Impl) ||
           t->is_ident(keyword::Dyn) || t->is_ident(keyword::Fn) ||
           t->is_ident(keyword::Unsafe) || t->is_ident(keyword::Extern);
  }
  return false;
}

// A lifetime predicate takes lifetimes alone as bounds, while a type predicate may start with a
// `for<..>` binder and takes the full bound list. Either list may be empty.
Node* parse_where_predicate(ParseStream& s) {
  Node* pred = s.make(Kind::WherePredicate);
  if (peek_any_lifetime(s)) {
    if (!pred->add(Role::Lifetime, parse_lifetime(s))) return {};
    if (!s.expect_punct(":", *pred)) return {};
    if (!parse_lifetime_bounds(s, *pred)) return {};
    return pred;
  }
  if (s.peek(keyword::For) && !pred->add(Role::Generics, parse_bound_lifetimes(s))) return {};
  if (!pred->add(Role::Type, parse_type(s))) return {};
  if (!peek_single_colon(s)) return s.fail("expected `:`");
  pred->add(Role::None, s.next_tree());
  if (!parse_bound_list(s, *pred, true, false)) return {};
  return pred;
}

}  // namespace

Node* parse_generic_params(ParseStream& s) {
  Node* params = s.make(Kind::GenericParams);
  if (!s.expect_punct("<", *params)) return {};
  // In `<'a, T,>` the comma after `T` sets `more`, and this test then finds the `>` and ends the
  // loop. An empty `<>` never enters it.
  while (!s.peek_punct(">")) {
    if (!params->add(Role::GenericParam, parse_generic_param(s))) return {};
    bool more = false;
    if (!list_continues(s, *params, more)) return {};
    if (!more) break;
  }
  params->add(Role::None, s.next_tree());
  return params;
}

Node* parse_bound_lifetimes(ParseStream& s) {
  Node* binder = s.make(Kind::BoundLifetimes);
  if (!s.expect(keyword::For, *binder)) return {};
  if (!s.expect_punct("<", *binder)) return {};
  while (!s.peek_punct(">")) {
    Node* param = s.make(Kind::LifetimeParam);
    if (!parse_outer_attrs(s, *param)) return {};
    // Binders hold nothing but lifetimes, so `for<T>` fails here, after any attributes have been
    // read.
    if (!peek_any_lifetime(s)) return s.fail("expected lifetime");
    if (!binder->add(Role::GenericParam, parse_lifetime_param_rest(s, param))) return {};
    bool more = false;
    if (!list_continues(s, *binder, more)) return {};
    if (!more) break;
  }
  binder->add(Role::None, s.next_tree());
  return binder;
}

// Has to accept every token parse_bound can start with, since parse_bound_list takes a false
// result as the end of the list and not as an error.
bool peek_bound_start(const ParseStream& s) {
  if (peek_any_lifetime(s) || s.peek_punct("?") || s.peek_punct("~") || peek_path_start(s)) {
    return true;
  }
  if (peek_bound_group(s)) return true;
  return s.peek(keyword::For) || s.peek(keyword::Use) || s.peek(keyword::Const) ||
         s.peek(keyword::Async);
}

// `binder` is a `for<..>` the caller has already read, or null. It is added first to keep the
// children in source order, and no second binder is then accepted.
Node* parse_trait_bound(ParseStream& s, Node* binder) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* bound = s.make(Kind::TraitBound);
  const bool has_binder = binder != nullptr;
  if (binder) bound->add(Role::Generics, binder);
  if (!parse_trait_bound_parts(s, *bound, has_binder)) return {};
  return bound;
}

// With `allow_plus` false the list stops after one bound and leaves a `+` in the stream. An empty
// list is an error only when `require_one` is set.
bool parse_bound_list(ParseStream& s, Node& into, bool allow_plus, bool require_one) {
  if (!peek_bound_start(s)) {
    if (require_one) return s.fail("expected trait bound");
    return true;
  }
  if (!into.add(Role::Bound, parse_bound(s))) return {};
  // peek_punct("+") also matches the first character of `+=`, so the second test keeps that
  // operator from being split.
  while (allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
    into.add(Role::None, s.next_tree());
    // A trailing `+` is accepted: `A + B +` yields two bounds and two `+` tokens.
    if (!peek_bound_start(s)) break;
    if (!into.add(Role::Bound, parse_bound(s))) return {};
  }
  return true;
}

bool parse_bounds(ParseStream& s, Node& into) { return parse_bound_list(s, into, true, false); }

// `where` without predicates is accepted, and so is a trailing comma. A predicate not followed by
// a comma ends the clause, and whatever comes next is for the caller to judge.
Node* parse_where_clause(ParseStream& s) {
  Node* clause = s.make(Kind::WhereClause);
  if (!s.expect(keyword::Where, *clause)) return {};
  while (peek_predicate_start(s)) {
    if (!clause->add(Role::Predicate, parse_where_predicate(s))) return {};
    if (!s.peek_punct(",")) break;
    clause->add(Role::None, s.next_tree());
  }
  return clause;
}

}  // namespace vesk::syntax
