// Types: every form of the language's type grammar.
#include "syntax/peek.h"
#include "syntax/sig_parts.h"
#include "syntax/lit.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// `(Trait) + Send`: a trait object without `dyn` whose first bound is parenthesised. The
// group then holds the bound's Path, as a parenthesised TraitBound does.
NodePtr parenthesized_first_bound(ParseStream& s, NodePtr group) {
  Node* inner = group->node(Role::Type);
  if (inner->kind != Kind::TypePath || inner->node(Role::QSelf)) {
    throw s.error("expected a path on the left-hand side of `+`");
  }
  for (Child& c : group->children) {
    if (c.role == Role::Type) {
      c.role = Role::Path;
      c.node = std::move(c.node->children.front().node);
    }
  }
  auto bound = make_node(Kind::TraitBound);
  bound->add(Role::None, std::move(group));
  auto ty = make_node(Kind::TypeTraitObject);
  ty->add(Role::Bound, std::move(bound));
  ty->add(Role::None, s.next_tree());
  parse_bound_list(s, *ty, true, false);
  return ty;
}

// `()` / `(T,)` / `(A, B)` are tuples; `(T)` is a parenthesised type.
NodePtr parse_paren_or_tuple(ParseStream& s, bool allow_plus) {
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  bool tuple = inner.is_empty();
  while (!inner.is_empty()) {
    g->add(Role::Type, parse_type(inner));
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) throw_expected_comma_or(inner, ")");
    g->add(Role::None, inner.next_tree());
    tuple = true;
  }
  s.leave(inner, Delimiter::Parenthesis);
  if (!tuple && allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
    return parenthesized_first_bound(s, std::move(g));
  }
  auto ty = make_node(tuple ? Kind::TypeTuple : Kind::TypeParen);
  ty->add(Role::None, std::move(g));
  return ty;
}

// `[T]` or `[T; N]`.
NodePtr parse_slice_or_array(ParseStream& s) {
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  g->add(Role::Type, parse_type(inner));
  bool array = false;
  if (inner.peek_punct(";")) {
    array = true;
    g->add(Role::None, inner.next_tree());
    g->add(Role::Expr, parse_expr(inner));
  } else if (!inner.is_empty()) {
    Lookahead look(inner);
    look.peek_punct(";");
    look.peek_punct("]");
    throw look.error();
  }
  s.leave(inner, Delimiter::Bracket);
  auto ty = make_node(array ? Kind::TypeArray : Kind::TypeSlice);
  ty->add(Role::None, std::move(g));
  return ty;
}

// A type wrapped in an invisible group (a `$t:ty` fragment passed on by a macro).
NodePtr parse_none_group(ParseStream& s) {
  NodePtr g =
      s.parse_group([](ParseStream& inner, Node& g) { g.add(Role::Type, parse_type(inner)); });
  auto ty = make_node(Kind::TypeGroup);
  ty->add(Role::None, std::move(g));
  return ty;
}

NodePtr parse_reference(ParseStream& s) {
  auto ty = make_node(Kind::TypeReference);
  ty->add(Role::None, s.next_tree());  // one `&`; `&&T` is a reference to a reference
  if (peek_any_lifetime(s)) ty->add(Role::Lifetime, parse_lifetime(s));
  if (s.peek_ident("mut")) ty->add(Role::Keyword, s.next_tree());
  ty->add(Role::Type, parse_type_with(s, false));
  return ty;
}

NodePtr parse_pointer(ParseStream& s) {
  auto ty = make_node(Kind::TypePtr);
  ty->add(Role::None, s.next_tree());
  Lookahead look(s);
  if (!look.peek_ident("const") && !look.peek_ident("mut")) throw look.error();
  ty->add(Role::Keyword, s.next_tree());
  ty->add(Role::Type, parse_type_with(s, false));
  return ty;
}

// One parameter of a function pointer: Attr* [name `:`] Type, or a variadic `...`.
NodePtr parse_bare_fn_arg(ParseStream& s) {
  auto arg = make_node(Kind::BareFnArg);
  parse_outer_attrs(s, *arg);
  const TokenTree* t = s.peek_tree();
  if (t && t->is_ident() && (t->raw || !is_keyword(t->text)) && s.peek_punct(":", 1) &&
      !s.peek_punct("::", 1)) {
    arg->add(t->is_ident("_") ? Role::Keyword : Role::Name, s.next_tree());
    arg->add(Role::None, s.next_tree());
  }
  if (s.peek_punct("...")) {
    arg->kind = Kind::Variadic;
    s.expect_punct("...", *arg);
  } else {
    arg->add(Role::Type, parse_type(s));
  }
  return arg;
}

// [for<..>] [unsafe] [extern "abi"] fn(args) [-> Type]
NodePtr parse_bare_fn(ParseStream& s, NodePtr binder) {
  auto ty = make_node(Kind::TypeBareFn);
  if (binder) ty->add(Role::Generics, std::move(binder));
  if (s.peek_ident("unsafe")) ty->add(Role::Keyword, s.next_tree());
  if (s.peek_ident("extern")) ty->add(Role::Abi, parse_abi(s));
  s.expect_keyword("fn", *ty);
  if (!s.peek_group(Delimiter::Parenthesis)) throw s.error("expected `(`");
  const TokenTree group = s.next_tree();
  NodePtr g = ParseStream::group_node(group);
  ParseStream inner = s.enter(group);
  while (!inner.is_empty()) {
    g->add(Role::Param, parse_bare_fn_arg(inner));
    if (inner.is_empty()) break;
    if (!inner.peek_punct(",")) throw_expected_comma_or(inner, ")");
    g->add(Role::None, inner.next_tree());
  }
  s.leave(inner, Delimiter::Parenthesis);
  ty->add(Role::Params, std::move(g));
  if (s.peek_punct("->")) ty->add(Role::Ret, parse_return_type_no_plus(s));
  return ty;
}

bool peek_bare_fn_start(const ParseStream& s) {
  return s.peek_ident("fn") || s.peek_ident("unsafe") || s.peek_ident("extern");
}

// `impl Bounds` / `dyn Bounds`.
NodePtr parse_keyword_bounds(ParseStream& s, Kind kind, bool allow_plus) {
  auto ty = make_node(kind);
  ty->add(Role::Keyword, s.next_tree());
  parse_bound_list(s, *ty, allow_plus, true);
  return ty;
}

// `for<'a>` starts either a function pointer or a trait object without `dyn`.
NodePtr parse_for_type(ParseStream& s, bool allow_plus) {
  NodePtr binder = parse_bound_lifetimes(s);
  if (peek_bare_fn_start(s)) return parse_bare_fn(s, std::move(binder));
  auto ty = make_node(Kind::TypeTraitObject);
  ty->add(Role::Bound, parse_trait_bound(s, std::move(binder)));
  if (allow_plus && s.peek_punct("+")) {
    ty->add(Role::None, s.next_tree());
    parse_bound_list(s, *ty, true, false);
  }
  return ty;
}

bool has_generic_args(const Node& path) {
  for (const Node* seg : path.nodes(Role::Segment)) {
    if (seg->node(Role::Args)) return true;
  }
  return false;
}

// A path, a macro invocation `m!(..)`, or the first bound of a trait object without `dyn`
// (`Box<Trait + Send>`).
NodePtr parse_path_type(ParseStream& s, bool allow_plus) {
  NodePtr path = parse_path(s, PathStyle::Type);
  if (peek_macro_bang(s) && !has_generic_args(*path)) {
    auto mac = make_node(Kind::Macro);
    mac->add(Role::Path, std::move(path));
    mac->add(Role::None, s.next_tree());
    mac->add(Role::Tokens, s.next_tree());
    auto ty = make_node(Kind::TypeMacro);
    ty->add(Role::None, std::move(mac));
    return ty;
  }
  if (allow_plus && s.peek_punct("+")) {
    auto bound = make_node(Kind::TraitBound);
    bound->add(Role::Path, std::move(path));
    auto ty = make_node(Kind::TypeTraitObject);
    ty->add(Role::Bound, std::move(bound));
    ty->add(Role::None, s.next_tree());
    parse_bound_list(s, *ty, true, false);
    return ty;
  }
  auto ty = make_node(Kind::TypePath);
  ty->add(Role::Path, std::move(path));
  return ty;
}

// `<T as Trait>::Name`.
NodePtr parse_qualified_type(ParseStream& s) {
  auto ty = make_node(Kind::TypePath);
  ty->add(Role::QSelf, parse_qself(s));
  if (!s.peek_punct("::")) throw s.error("expected `::`");
  ty->add(Role::Path, parse_path(s, PathStyle::Type));
  return ty;
}

NodePtr single_token_type(ParseStream& s, Kind kind, Role role) {
  auto ty = make_node(kind);
  ty->add(role, s.next_tree());
  return ty;
}

}  // namespace

NodePtr parse_type_with(ParseStream& s, bool allow_plus) {
  NestingGuard guard(s);
  const TokenTree* t = s.peek_tree();
  if (!t) throw s.error("expected type");
  if (t->is_group()) {
    switch (t->delimiter) {
      case Delimiter::Parenthesis: return parse_paren_or_tuple(s, allow_plus);
      case Delimiter::Bracket: return parse_slice_or_array(s);
      case Delimiter::None: return parse_none_group(s);
      case Delimiter::Brace: break;
    }
    throw s.error("expected type");
  }
  if (t->is_punct()) {
    switch (t->ch) {
      case '&': return parse_reference(s);
      case '*': return parse_pointer(s);
      case '!': return single_token_type(s, Kind::TypeNever, Role::None);
      case '<': return parse_qualified_type(s);
      case ':':
        if (s.peek_punct("::")) return parse_path_type(s, allow_plus);
        break;
      default: break;
    }
    throw s.error("expected type");
  }
  if (t->is_ident() && !t->raw) {
    if (t->text == "_") return single_token_type(s, Kind::TypeInfer, Role::Keyword);
    if (t->text == "impl") return parse_keyword_bounds(s, Kind::TypeImplTrait, allow_plus);
    if (t->text == "dyn") return parse_keyword_bounds(s, Kind::TypeTraitObject, allow_plus);
    if (t->text == "for") return parse_for_type(s, allow_plus);
    if (peek_bare_fn_start(s)) return parse_bare_fn(s, nullptr);
  }
  if (peek_path_start(s)) return parse_path_type(s, allow_plus);
  throw s.error("expected type");
}

NodePtr parse_type(ParseStream& s) { return parse_type_with(s, true); }
NodePtr parse_type_no_plus(ParseStream& s) { return parse_type_with(s, false); }

}  // namespace vesk::syntax
