// Paths, their segments and generic arguments, and qualified self (`<T as Trait>::Name`).
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/peek.h"
#include "syntax/type_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

// Raw identifiers pass whatever their text, so `r#type` can be a segment. The four path keywords
// pass too, while `_` and the other keywords do not.
bool is_segment_ident(const TokenTree& t) {
  if (!t.is_ident()) return false;
  if (t.raw) return true;
  if (t.is_ident(keyword::SelfValue) || t.is_ident(keyword::SelfType) ||
      t.is_ident(keyword::Super) || t.is_ident(keyword::Crate)) {
    return true;
  }
  return !t.is_ident(keyword::Underscore) && !is_keyword(t.text);
}

// Looks only at the start of the path: a `::` is enough, and what follows it is checked when the
// path is parsed.
bool peek_path_start(const ParseStream& s, size_t n) {
  if (s.peek_punct("::", n)) return true;
  const TokenTree* t = s.peek_tree(n);
  return t && is_segment_ident(*t);
}

namespace {

// `::` followed by `<`: a turbofish.
bool peek_turbofish(const ParseStream& s) { return s.peek_punct("::") && s.peek_punct("<", 2); }

// `<` that opens generic arguments in a type: not the `<=` operator.
bool peek_args_open(const ParseStream& s) { return s.peek_punct("<") && !s.peek_punct("<="); }

// Takes two trees unchecked, one per colon, so the caller must already have seen `::` at the
// current position.
void take_colons(ParseStream& s, Node& into) {
  into.add(Role::None, s.next_tree());
  into.add(Role::None, s.next_tree());
}

// `(A, B) -> C` of `Fn(A, B) -> C`.
Node* parse_parenthesized_args(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* args = s.make(Kind::ParenthesizedArgs);
  Delimited parens(s);
  if (!parse_comma_separated(parens, Role::Type, parse_type)) return {};
  parens.close();
  args->add(Role::Contents, parens.node);
  if (s.peek_punct("->") && !args->add(Role::Ret, parse_return_type_no_plus(s))) return {};
  return args;
}

Node* parse_segment(ParseStream& s, PathStyle style) {
  Node* seg = s.make(Kind::PathSegment);
  const TokenTree* t = s.peek_tree();
  // `expect_ident` would refuse `self`, `Self`, `super` and `crate`, so accepted names are taken
  // directly. It is called only for a tree that is no segment name, to record the error.
  if (!seg->add(Role::Name, t && is_segment_ident(*t) ? s.next_tree() : s.expect_ident())) {
    return {};
  }
  if (style == PathStyle::Mod) return seg;
  // The turbofish is tried before the style is looked at, so types accept it as well. In
  // expression style a bare `<` or `(` stays in the stream, since it may be a comparison or a
  // call.
  if (peek_turbofish(s)) {
    take_colons(s, *seg);
    if (!seg->add(Role::Args, parse_generic_args(s))) return {};
  } else if (style == PathStyle::Type && peek_args_open(s)) {
    if (!seg->add(Role::Args, parse_generic_args(s))) return {};
  } else if (style == PathStyle::Type && s.peek_group(Delimiter::Parenthesis)) {
    if (!seg->add(Role::Args, parse_parenthesized_args(s))) return {};
  }
  return seg;
}

// A type followed by `=` or `:` in generic arguments names an associated item when it is a
// lone segment: `Item = T`, `Item<'a> = &'a T`, `Item: Bound`. Returns the segment then.
Node* lone_segment(Node& type) {
  // A size of one rules out a qualified self here, and a leading `::` or a second segment in the
  // path below.
  if (type.kind != Kind::TypePath || type.children.size() != 1) return nullptr;
  Node* path = type.node(Role::Path);
  if (!path || path->children.size() != 1) return nullptr;
  Node* seg = path->node(Role::Segment);
  if (!seg) return nullptr;
  for (const Child& c : seg->children) {
    if (c.is_token() && c.role != Role::Name) return nullptr;  // turbofish `::`
    // Parenthesized arguments cannot belong to an associated item's name, so `Fn(A) = T` gives
    // null.
    if (c.is_node() && c.node->kind != Kind::GenericArgs) return nullptr;
  }
  return seg;
}

bool peek_single_eq(const ParseStream& s) {
  return s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>");
}

// Whether `Item` is a type or the name of an associated item shows only at the token after it, so
// it is parsed as a type first and reinterpreted if `=` or `:` follows.
bool parse_generic_arg(ParseStream& s, Node& args) {
  if (peek_any_lifetime(s)) return args.add(Role::Lifetime, parse_lifetime(s));
  if (peek_const_arg(s)) return args.add(Role::GenericArg, parse_const_arg(s));
  Node* ty = parse_type(s);
  if (!ty) return {};
  Node* seg = nullptr;
  // With a longer path, as in `a::B = T`, `seg` is null and the type is added as it stands; the
  // caller then fails at the `=`, having found neither `,` nor `>`.
  if ((peek_single_eq(s) || peek_single_colon(s)) && (seg = lone_segment(*ty))) {
    const bool is_eq = s.peek_punct("=");
    Node* item = s.make(is_eq ? Kind::AssocType : Kind::Constraint);
    // Moves the name and any generic arguments out of the segment, so `Item<'a> = T` keeps `<'a>`
    // on the item. The emptied type node is not used again.
    item->children.take_back(seg->children);
    item->add(Role::None, s.next_tree());
    if (!is_eq) {
      if (!parse_bound_list(s, *item, true, false)) return {};
    } else if (peek_const_arg(s)) {
      // The kind is settled only after the `=` is consumed: `N = 3` becomes AssocConst, `N = T`
      // stays AssocType.
      item->kind = Kind::AssocConst;
      if (!item->add(Role::Expr, parse_const_arg(s))) return {};
    } else {
      if (!item->add(Role::Type, parse_type(s))) return {};
    }
    return args.add(Role::GenericArg, item);
  }
  return args.add(Role::Type, ty);
}

}  // namespace

Node* parse_generic_args(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* args = s.make(Kind::GenericArgs);
  if (!s.expect_punct("<", *args)) return {};
  // One `>` at a time: `>>` and `>=` arrive as a joint `>` followed by another punct.
  while (!s.peek_punct(">")) {
    if (!parse_generic_arg(s, *args)) return {};
    // The loop condition covers `<>` and a trailing comma, as in `<A,>`; this test ends a list
    // without one.
    if (s.peek_punct(">")) break;
    if (!s.peek_punct(",")) return fail_expected_comma_or(s, ">");
    args->add(Role::None, s.next_tree());
  }
  // Takes a single `>`, so in `Vec<Vec<T>>` the inner call consumes the first and leaves the
  // second to the outer call.
  args->add(Role::None, s.next_tree());
  return args;
}

namespace {

// A plain identifier is not counted, so an argument `N` is read as a type. `-` counts only with a
// literal right after it.
bool starts_const_arg(const TokenTree& first, const TokenTree* second) {
  if (first.is_literal() || first.is_group(Delimiter::Brace)) return true;
  if (first.is_ident(keyword::True) || first.is_ident(keyword::False)) return true;
  return first.is_punct('-') && second && second->is_literal();
}

}  // namespace

bool peek_const_arg(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  if (starts_const_arg(*t, s.peek_tree(1))) return true;
  // A macro's `$n:literal` or `$e:expr` arrives in invisible groups, nested when passed on.
  while (t->is_group(Delimiter::None) && !t->stream.empty()) {
    // The second tree comes from the same group as the first. For `-1` inside two groups, the
    // first step reaches the inner group, the next reaches `-` with `1` as second, and the answer
    // is true. An empty group ends the search with false.
    const TokenTree* second = t->stream.size() > 1 ? &t->stream[1] : nullptr;
    t = &t->stream[0];
    if (starts_const_arg(*t, second)) return true;
  }
  return false;
}

Node* parse_const_arg(ParseStream& s) {
  Node* arg = s.make(Kind::ConstArg);
  if (s.peek_group(Delimiter::None)) {
    // Only the group's contents are an expression: the `>` after it closes the arguments.
    Delimited fragment(s);
    if (!fragment.node->add(Role::Expr, parse_expr(fragment.inner))) return {};
    Node* expr = s.make(Kind::ExprGroup);
    expr->add(Role::Contents, fragment.close());
    arg->add(Role::Expr, expr);
  } else if (s.peek_group(Delimiter::Brace)) {
    if (!arg->add(Role::Block, parse_block(s))) return {};
  } else if (s.peek(keyword::True) || s.peek(keyword::False)) {
    arg->add(Role::Keyword, s.next_tree());
  } else {
    if (s.peek_punct("-")) arg->add(Role::Op, s.next_tree());
    // Reached also after a `-` was consumed, so the error then points at the tree after the sign.
    if (!s.peek_literal()) return s.fail("expected literal");
    arg->add(Role::Lit, s.next_tree());
  }
  return arg;
}

Node* parse_return_type_no_plus(ParseStream& s) {
  Node* ret = s.make(Kind::ReturnType);
  if (!s.expect_punct("->", *ret)) return {};
  if (!ret->add(Role::Type, parse_type_no_plus(s))) return {};
  return ret;
}

Node* parse_path(ParseStream& s, PathStyle style) {
  Node* path = s.make(Kind::Path);
  if (s.peek_punct("::")) take_colons(s, *path);
  if (!path->add(Role::Segment, parse_segment(s, style))) return {};
  while (s.peek_punct("::")) {
    // `use a::{b, c}`, `use a::*` and a turbofish are not segments; anything else after
    // `::` must be one, so that `a::fn` and `a::` report the missing identifier.
    const TokenTree* next = s.peek_tree(2);
    // Breaking before the colons are taken leaves `::` for the caller: `a::b::{c}` yields `a::b`
    // with `::{c}` unread. At the end of input `next` is null and the segment parser reports the
    // error.
    if (next && !next->is_ident()) break;
    take_colons(s, *path);
    if (!path->add(Role::Segment, parse_segment(s, style))) return {};
  }
  return path;
}

Node* parse_path_or_fragment(ParseStream& s, PathStyle style) {
  if (!s.peek_group(Delimiter::None)) return parse_path(s, style);
  // Each invisible group adds one Group node around the path, and the recursion ends at the first
  // tree that is not such a group.
  return parse_nested_group(s, [style](ParseStream& inner, Node& group) {
    return group.add(Role::Path, parse_path_or_fragment(inner, style));
  });
}

// Stops after the closing `>`. For `<T as Trait>::Name` the rest, `::Name`, is left to
// `parse_path`, which takes the `::` as a leading one.
Node* parse_qself(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* q = s.make(Kind::QSelf);
  if (!s.expect_punct("<", *q)) return {};
  if (!q->add(Role::Type, parse_type(s))) return {};
  const bool has_as = s.peek(keyword::As);
  if (has_as) {
    q->add(Role::Keyword, s.next_tree());
    // Type style lets the trait carry arguments without a turbofish; `Trait<A>` consumes its own
    // `>` before the closing one is looked for.
    if (!q->add(Role::Path, parse_path_or_fragment(s, PathStyle::Type))) return {};
  }
  if (!s.peek_punct(">")) {
    Lookahead look(s);
    // `as` is a possible continuation only while none has been read; after the trait path only `>`
    // can follow.
    if (!has_as) look.peek(keyword::As);
    look.peek_punct(">");
    return look.fail();
  }
  q->add(Role::None, s.next_tree());
  return q;
}

}  // namespace vesk::syntax
