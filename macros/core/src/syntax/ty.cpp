// Types: every form of the language's type grammar.
#include "syntax/lit.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/peek.h"
#include "syntax/sig_parts.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// `(Trait) + Send`: a trait object without `dyn` whose first bound is parenthesised. The
// group then holds the bound's Path, as a parenthesised TraitBound does.
Node* parenthesized_first_bound(ParseStream& s, Node* group) {
  // The caller comes here only for a group without commas, so there is one type inside. It must be
  // a plain path: `(&T) + Send` and `(<T as A>::B) + Send` both fail here.
  Node* inner = group->node(Role::Type);
  if (inner->kind != Kind::TypePath || inner->node(Role::QSelf)) {
    return s.fail("expected a path on the left-hand side of `+`");
  }
  // Relabels the child in place and drops its TypePath wrapper, so Group{Type: TypePath{Path}}
  // becomes Group{Path}. Taking the first child is right only because a QSelf, which would come
  // before the path, was ruled out above.
  for (Child& c : group->children) {
    if (c.role == Role::Type) {
      c.role = Role::Path;
      c.node = c.node->children.front().node;
    }
  }
  Node* bound = s.make(Kind::TraitBound);
  bound->add(Role::Contents, group);
  Node* ty = s.make(Kind::TypeTraitObject);
  ty->add(Role::Bound, bound);
  ty->add(Role::None, s.next_tree());
  // No further bound is required, so `(Trait) +` is accepted.
  if (!parse_bound_list(s, *ty, true, false)) return {};
  return ty;
}

// `()` / `(T,)` / `(A, B)` are tuples; `(T)` is a parenthesised type.
Node* parse_paren_or_tuple(ParseStream& s, bool allow_plus) {
  Delimited parens(s);
  // Has to be read before the elements are parsed, since parsing uses up `inner`. It tells `()`
  // from `(T)`, which both have zero commas.
  const bool empty = parens.inner.is_empty();
  size_t commas = 0;
  if (!parse_comma_separated(parens, Role::Type, parse_type, &commas)) return {};
  const bool tuple = empty || commas > 0;
  parens.close();
  // Without `allow_plus` the `+` stays in the stream for the caller, as in `&(A) + B`, where the
  // reference covers only `(A)`.
  if (!tuple && allow_plus && s.peek_punct("+") && !s.peek_punct("+=")) {
    return parenthesized_first_bound(s, parens.node);
  }
  Node* ty = s.make(tuple ? Kind::TypeTuple : Kind::TypeParen);
  ty->add(Role::Contents, parens.node);
  return ty;
}

// `[T]` or `[T; N]`.
Node* parse_slice_or_array(ParseStream& s) {
  Delimited brackets(s);
  if (!brackets.node->add(Role::Type, parse_type(brackets.inner))) return {};
  bool array = false;
  if (brackets.inner.peek_punct(";")) {
    array = true;
    brackets.node->add(Role::None, brackets.inner.next_tree());
    if (!brackets.node->add(Role::Expr, parse_expr(brackets.inner))) return {};
  } else if (!brackets.inner.is_empty()) {
    // The results of the two peeks are ignored; they only tell the lookahead which tokens were
    // possible here, for its error.
    Lookahead look(brackets.inner);
    look.peek_punct(";");
    look.peek_punct("]");
    return look.fail();
  }
  Node* ty = s.make(array ? Kind::TypeArray : Kind::TypeSlice);
  ty->add(Role::Contents, brackets.close());
  return ty;
}

// A type wrapped in an invisible group (a `$t:ty` fragment passed on by a macro).
Node* parse_none_group(ParseStream& s) {
  Delimited fragment(s);
  // The group marks where the fragment ends, so a `+` inside it is read whatever the surrounding
  // type allows, and this function needs no `allow_plus`.
  if (!fragment.node->add(Role::Type, parse_type(fragment.inner))) return {};
  Node* ty = s.make(Kind::TypeGroup);
  ty->add(Role::Contents, fragment.close());
  return ty;
}

Node* parse_reference(ParseStream& s) {
  Node* ty = s.make(Kind::TypeReference);
  ty->add(Role::None, s.next_tree());  // one `&`; `&&T` is a reference to a reference
  if (peek_any_lifetime(s) && !ty->add(Role::Lifetime, parse_lifetime(s))) return {};
  if (s.peek(keyword::Mut)) ty->add(Role::Keyword, s.next_tree());
  // The target takes no top-level `+`: `&A + B` yields the reference `&A` and leaves `+ B` unread.
  // The pointer parser does the same.
  if (!ty->add(Role::Type, parse_type_with(s, false))) return {};
  return ty;
}

Node* parse_pointer(ParseStream& s) {
  Node* ty = s.make(Kind::TypePtr);
  ty->add(Role::None, s.next_tree());
  Lookahead look(s);
  // One of the two words is mandatory, so `*T` is an error. Both have been tried by the time
  // `fail` runs.
  if (!look.peek(keyword::Const) && !look.peek(keyword::Mut)) return look.fail();
  ty->add(Role::Keyword, s.next_tree());
  if (!ty->add(Role::Type, parse_type_with(s, false))) return {};
  return ty;
}

// One parameter of a function pointer: Attr* [name `:`] Type, or a variadic `...`.
Node* parse_bare_fn_arg(ParseStream& s) {
  Node* arg = s.make(Kind::BareFnArg);
  if (!parse_outer_attrs(s, *arg)) return {};
  const TokenTree* t = s.peek_tree();
  // Looks two tokens ahead, because a name and a type can both start with an identifier: `x: T`
  // has a name, while `a::B` is a path and must stay whole for `parse_type`. A raw identifier
  // counts as a name even if it spells a keyword.
  if (t && t->is_ident() && (t->raw || !is_keyword(t->text)) && s.peek_punct(":", 1) &&
      !s.peek_punct("::", 1)) {
    arg->add(t->is_ident(keyword::Underscore) ? Role::Keyword : Role::Name, s.next_tree());
    arg->add(Role::None, s.next_tree());
  }
  if (s.peek_punct("...")) {
    // The node changes kind but keeps the attributes and name already added to it.
    arg->kind = Kind::Variadic;
    if (!s.expect_punct("...", *arg)) return {};
  } else if (!arg->add(Role::Type, parse_type(s))) {
    return {};
  }
  return arg;
}

// [for<..>] [unsafe] [extern "abi"] fn(args) [-> Type]
Node* parse_bare_fn(ParseStream& s, Node* binder) {
  Node* ty = s.make(Kind::TypeBareFn);
  // The binder was already consumed by `parse_for_type`; it is null when the type had no
  // `for<..>`.
  if (binder) ty->add(Role::Generics, binder);
  if (s.peek(keyword::Unsafe)) ty->add(Role::Keyword, s.next_tree());
  if (s.peek(keyword::Extern) && !ty->add(Role::Abi, parse_abi(s))) return {};
  if (!s.expect(keyword::Fn, *ty)) return {};
  if (!s.peek_group(Delimiter::Parenthesis)) return s.fail("expected `(`");
  Delimited parens(s);
  if (!parse_comma_separated(parens, Role::Param, parse_bare_fn_arg)) return {};
  parens.close();
  ty->add(Role::Params, parens.node);
  // The return type leaves a top-level `+` alone, so `fn() -> A + B` ends after `A`.
  if (s.peek_punct("->") && !ty->add(Role::Ret, parse_return_type_no_plus(s))) return {};
  return ty;
}

// `unsafe` or `extern` alone is enough to commit to a function pointer; `parse_bare_fn` then
// reports an error if no `fn` follows.
bool peek_bare_fn_start(const ParseStream& s) {
  return s.peek(keyword::Fn) || s.peek(keyword::Unsafe) || s.peek(keyword::Extern);
}

// `impl Bounds` / `dyn Bounds`.
Node* parse_keyword_bounds(ParseStream& s, Kind kind, bool allow_plus) {
  Node* ty = s.make(kind);
  ty->add(Role::Keyword, s.next_tree());
  // At least one bound is required, so a bare `dyn` fails. Without `allow_plus` only the first is
  // taken: `&dyn A + B` reads `dyn A`.
  if (!parse_bound_list(s, *ty, allow_plus, true)) return {};
  return ty;
}

// `for<'a>` starts either a function pointer or a trait object without `dyn`.
Node* parse_for_type(ParseStream& s, bool allow_plus) {
  Node* binder = parse_bound_lifetimes(s);
  if (!binder) return {};
  // What follows the binder decides: `for<'a> fn(&'a T)` is a function pointer, `for<'a> Tr<'a>` a
  // trait object. Either way the parsed binder is handed on, since the stream is already past it.
  if (peek_bare_fn_start(s)) return parse_bare_fn(s, binder);
  Node* ty = s.make(Kind::TypeTraitObject);
  if (!ty->add(Role::Bound, parse_trait_bound(s, binder))) return {};
  if (allow_plus && s.peek_punct("+")) {
    ty->add(Role::None, s.next_tree());
    if (!parse_bound_list(s, *ty, true, false)) return {};
  }
  return ty;
}

// Keeps `parse_path_type` from taking `A<T>!(..)` as a macro invocation; the `!` then stays
// unread.
bool has_generic_args(const Node& path) {
  for (const Node* seg : path.nodes(Role::Segment)) {
    if (seg->node(Role::Args)) return true;
  }
  return false;
}

// A path, a macro invocation `m!(..)`, or the first bound of a trait object without `dyn`
// (`Box<Trait + Send>`).
Node* parse_path_type(ParseStream& s, bool allow_plus) {
  Node* path = parse_path(s, PathStyle::Type);
  if (!path) return {};
  if (peek_macro_bang(s) && !has_generic_args(*path)) {
    Node* mac = s.make(Kind::Macro);
    mac->add(Role::Path, path);
    // `peek_macro_bang` has confirmed both trees, the `!` and its group, so they are taken without
    // another check.
    mac->add(Role::None, s.next_tree());
    mac->add(Role::Tokens, s.next_tree());
    Node* ty = s.make(Kind::TypeMacro);
    ty->add(Role::None, mac);
    return ty;
  }
  if (allow_plus && s.peek_punct("+")) {
    // The path turns out to be a first bound only once the `+` is seen, so it is wrapped in a
    // TraitBound here and the list parser reads the rest.
    Node* bound = s.make(Kind::TraitBound);
    bound->add(Role::Path, path);
    Node* ty = s.make(Kind::TypeTraitObject);
    ty->add(Role::Bound, bound);
    ty->add(Role::None, s.next_tree());
    if (!parse_bound_list(s, *ty, true, false)) return {};
    return ty;
  }
  Node* ty = s.make(Kind::TypePath);
  ty->add(Role::Path, path);
  return ty;
}

// `<T as Trait>::Name`.
Node* parse_qualified_type(ParseStream& s) {
  Node* ty = s.make(Kind::TypePath);
  if (!ty->add(Role::QSelf, parse_qself(s))) return {};
  // Only peeked, so the `::` is still there for `parse_path` to read as the start of the path.
  if (!s.peek_punct("::")) return s.fail("expected `::`");
  if (!ty->add(Role::Path, parse_path(s, PathStyle::Type))) return {};
  return ty;
}

Node* single_token_type(ParseStream& s, Kind kind, Role role) {
  Node* ty = s.make(kind);
  ty->add(role, s.next_tree());
  return ty;
}

}  // namespace

Node* parse_type_with(ParseStream& s, bool allow_plus) {
  // Nested types come back through this function, directly or via `parse_type`, so the guard
  // counts every level of something like `&&&T` and stops runaway recursion.
  NestingGuard guard(s);
  if (!guard) return {};
  const TokenTree* t = s.peek_tree();
  if (!t) return s.fail("expected type");
  if (t->is_group()) {
    switch (t->delimiter) {
      case Delimiter::Parenthesis: return parse_paren_or_tuple(s, allow_plus);
      case Delimiter::Bracket: return parse_slice_or_array(s);
      case Delimiter::None: return parse_none_group(s);
      case Delimiter::Brace: break;
    }
    return s.fail("expected type");
  }
  if (t->is_punct()) {
    switch (t->ch) {
      case '&': return parse_reference(s);
      case '*': return parse_pointer(s);
      case '!': return single_token_type(s, Kind::TypeNever, Role::None);
      case '<': return parse_qualified_type(s);
      // A lone `:` cannot start a type; `::` starts a path from the root, such as
      // `::std::string::String`.
      case ':':
        if (s.peek_punct("::")) return parse_path_type(s, allow_plus);
        break;
      default: break;
    }
    return s.fail("expected type");
  }
  // Raw identifiers skip the keyword tests, so `r#dyn` is left to the path check below.
  if (t->is_ident() && !t->raw) {
    if (t->text == keyword::Underscore) return single_token_type(s, Kind::TypeInfer, Role::Keyword);
    if (t->text == keyword::Impl) return parse_keyword_bounds(s, Kind::TypeImplTrait, allow_plus);
    if (t->text == keyword::Dyn) return parse_keyword_bounds(s, Kind::TypeTraitObject, allow_plus);
    if (t->text == keyword::For) return parse_for_type(s, allow_plus);
    if (peek_bare_fn_start(s)) return parse_bare_fn(s, nullptr);
  }
  if (peek_path_start(s)) return parse_path_type(s, allow_plus);
  return s.fail("expected type");
}

// Has the one-argument form that `parse_comma_separated` takes as its element parser. A `+` is
// allowed because tuple elements and similar places are closed off by their delimiters.
Node* parse_type(ParseStream& s) { return parse_type_with(s, true); }
Node* parse_type_no_plus(ParseStream& s) { return parse_type_with(s, false); }

}  // namespace vesk::syntax
