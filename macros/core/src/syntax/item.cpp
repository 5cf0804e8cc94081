// Items.
//
// Every item node starts with its outer attributes (Attr) and its visibility (Vis, present
// even when empty); the shape of each kind is noted at its Kind in node.h. The parser
// accepts what the language's grammar accepts and leaves to the compiler what it checks
// later (a body-less function at module level, a visibility on an impl block).
#include <initializer_list>

#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/sig_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

void add_keyword(ParseStream& s, Node& n) { n.add(Role::Keyword, s.next_tree()); }

bool parse_generics_opt(ParseStream& s, Node& n) {
  return !s.peek_punct("<") || n.add(Role::Generics, parse_generic_params(s));
}

bool parse_where_opt(ParseStream& s, Node& n) {
  return !s.peek(keyword::Where) || n.add(Role::Where, parse_where_clause(s));
}

// A name or `_` (constants, renames): `_` is a Keyword.
bool parse_name_or_underscore(ParseStream& s, Node& n) {
  if (s.peek(keyword::Underscore)) {
    add_keyword(s, n);
    return true;
  }
  return n.add(Role::Name, s.expect_ident());
}

// The brace Group of modules, traits, impls and extern blocks: inner attributes (Attr),
// then items (Item).
Node* parse_item_body(ParseStream& s) {
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  Delimited g(s);
  if (!parse_inner_attrs(g.inner, *g.node)) return {};
  while (!g.inner.is_empty()) {
    if (!g.node->add(Role::Item, parse_item(g.inner))) return {};
  }
  return g.close();
}

// --- functions ---------------------------------------------------------------------------

Node* finish_fn(ParseStream& s, Node* n, bool body_required) {
  n->kind = Kind::ItemFn;
  if (!n->add(Role::Sig, parse_signature(s))) return {};
  if (!body_required) {
    Lookahead look(s);
    if (look.peek_punct(";")) {
      if (!s.expect_punct(";", *n)) return {};
      return n;
    }
    if (!look.peek_group(Delimiter::Brace)) return look.fail();
  }
  if (!n->add(Role::Block, parse_block(s))) return {};
  return n;
}

// --- structs, enums, unions --------------------------------------------------------------

// FieldDef: Attr* Vis [Name `:`] Type.
Node* parse_field(ParseStream& s, bool named) {
  Node* f = s.make(Kind::FieldDef);
  if (!parse_outer_attrs(s, *f)) return {};
  if (!f->add(Role::Vis, parse_visibility(s))) return {};
  if (named) {
    if (!f->add(Role::Name, s.expect_ident())) return {};
    if (!s.expect_punct(":", *f)) return {};
  }
  if (!f->add(Role::Type, parse_type(s))) return {};
  return f;
}

// A brace (named) or paren (tuple) Group of FieldDef (Field) separated by `,`.
Node* parse_fields(ParseStream& s) {
  Delimited g(s);
  const bool named = g.tree.delimiter == Delimiter::Brace;
  while (!g.inner.is_empty()) {
    if (!g.node->add(Role::Field, parse_field(g.inner, named))) return {};
    if (g.inner.is_empty()) break;
    if (!g.inner.expect_punct(",", *g.node)) return {};
  }
  return g.close();
}

Node* parse_struct(ParseStream& s, Node* n) {
  n->kind = Kind::ItemStruct;
  if (!s.expect(keyword::Struct, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!parse_generics_opt(s, *n)) return {};
  Lookahead first(s);
  if (first.peek_group(Delimiter::Parenthesis)) {
    if (!n->add(Role::Contents, parse_fields(s))) return {};
    if (!parse_where_opt(s, *n)) return {};
    if (!s.expect_punct(";", *n)) return {};
    return n;
  }
  const bool where = first.peek(keyword::Where);
  if (!parse_where_opt(s, *n)) return {};
  Lookahead look = where ? Lookahead(s) : first;
  if (look.peek_punct(";")) {
    if (!s.expect_punct(";", *n)) return {};
  } else if (look.peek_group(Delimiter::Brace)) {
    if (!n->add(Role::Contents, parse_fields(s))) return {};
  } else {
    return look.fail();
  }
  return n;
}

// Variant: Attr* Vis Name [Group of FieldDef] [`=` Expr].
Node* parse_variant(ParseStream& s) {
  Node* v = s.make(Kind::Variant);
  if (!parse_outer_attrs(s, *v)) return {};
  if (!v->add(Role::Vis, parse_visibility(s))) return {};
  if (!v->add(Role::Name, s.expect_ident())) return {};
  if ((s.peek_group(Delimiter::Brace) || s.peek_group(Delimiter::Parenthesis)) &&
      !v->add(Role::Contents, parse_fields(s))) {
    return {};
  }
  if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) {
    if (!s.expect_punct("=", *v)) return {};
    if (!v->add(Role::Expr, parse_expr(s))) return {};
  }
  return v;
}

Node* parse_enum(ParseStream& s, Node* n) {
  n->kind = Kind::ItemEnum;
  if (!s.expect(keyword::Enum, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!parse_generics_opt(s, *n) || !parse_where_opt(s, *n)) return {};
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  Delimited g(s);
  while (!g.inner.is_empty()) {
    if (!g.node->add(Role::Field, parse_variant(g.inner))) return {};
    if (g.inner.is_empty()) break;
    if (!g.inner.expect_punct(",", *g.node)) return {};
  }
  n->add(Role::Contents, g.close());
  return n;
}

Node* parse_union(ParseStream& s, Node* n) {
  n->kind = Kind::ItemUnion;
  add_keyword(s, *n);
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!parse_generics_opt(s, *n) || !parse_where_opt(s, *n)) return {};
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  if (!n->add(Role::Contents, parse_fields(s))) return {};
  return n;
}

// --- type aliases, constants, statics ----------------------------------------------------

Node* parse_type_alias(ParseStream& s, Node* n) {
  n->kind = Kind::ItemType;
  if (!s.expect(keyword::Type, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!parse_generics_opt(s, *n)) return {};
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    if (!s.expect_punct(":", *n)) return {};
    if (!s.peek(keyword::Where) && !s.peek_punct("=") && !s.peek_punct(";") &&
        !parse_bounds(s, *n)) {
      return {};
    }
  }
  if (!parse_where_opt(s, *n)) return {};
  if (s.peek_punct("=")) {
    if (!s.expect_punct("=", *n)) return {};
    if (!n->add(Role::Type, parse_type(s))) return {};
    if (!parse_where_opt(s, *n)) return {};
  }
  if (!s.expect_punct(";", *n)) return {};
  return n;
}

// `: Type [= Expr] ;` of constants and statics.
bool finish_value_item(ParseStream& s, Node& n) {
  if (!s.expect_punct(":", n)) return {};
  if (!n.add(Role::Type, parse_type(s))) return {};
  if (s.peek_punct("=")) {
    if (!s.expect_punct("=", n)) return {};
    if (!n.add(Role::Expr, parse_expr(s))) return {};
  }
  return s.expect_punct(";", n);
}

Node* parse_const(ParseStream& s, Node* n) {
  n->kind = Kind::ItemConst;
  if (!s.expect(keyword::Const, *n)) return {};
  if (!parse_name_or_underscore(s, *n)) return {};
  if (!finish_value_item(s, *n)) return {};
  return n;
}

Node* parse_static(ParseStream& s, Node* n) {
  n->kind = Kind::ItemStatic;
  if (s.peek(keyword::Unsafe) || s.peek(keyword::Safe)) add_keyword(s, *n);
  if (!s.expect(keyword::Static, *n)) return {};
  if (s.peek(keyword::Mut)) add_keyword(s, *n);
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!finish_value_item(s, *n)) return {};
  return n;
}

// --- traits and impls --------------------------------------------------------------------

// Whether a trait's or an impl's body is parsed into its items, or left for the caller at
// the stream's position (parse_item_block_head).
enum class Body { Items, Left };

// The body that `body` asks for: parsed as the Contents of `n`, or only looked for.
Node* finish_block_item(ParseStream& s, Node* n, Body body) {
  if (body == Body::Left) return s.peek_group(Delimiter::Brace) ? n : s.fail("expected `{`");
  if (!n->add(Role::Contents, parse_item_body(s))) return {};
  return n;
}

Node* parse_trait(ParseStream& s, Node* n, Body body = Body::Items) {
  n->kind = Kind::ItemTrait;
  if (s.peek(keyword::Unsafe)) add_keyword(s, *n);
  if (s.peek(keyword::Auto)) add_keyword(s, *n);
  if (!s.expect(keyword::Trait, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (!parse_generics_opt(s, *n)) return {};
  if (s.peek_punct("=")) {
    n->kind = Kind::ItemTraitAlias;
    if (!s.expect_punct("=", *n)) return {};
    if (!parse_bounds(s, *n) || !parse_where_opt(s, *n)) return {};
    if (!s.expect_punct(";", *n)) return {};
    return n;
  }
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    if (!s.expect_punct(":", *n)) return {};
    if (!s.peek(keyword::Where) && !s.peek_group(Delimiter::Brace) && !parse_bounds(s, *n)) {
      return {};
    }
  }
  if (!parse_where_opt(s, *n)) return {};
  return finish_block_item(s, n, body);
}

// `impl<` opens generic parameters unless it starts a qualified type (`impl <T as A>::B`).
bool peek_impl_generics(const ParseStream& s) {
  if (!s.peek_punct("<")) return false;
  if (s.peek_punct(">", 1) || s.peek_punct("#", 1) || s.peek_lifetime(1) ||
      s.peek(keyword::Const, 1)) {
    return true;
  }
  if (!s.peek_any_ident(1)) return false;
  const TokenTree* after = s.peek_tree(2);
  return after && (after->is_punct('>') || after->is_punct(',') || after->is_punct('=') ||
                   (after->is_punct(':') && !s.peek_punct("::", 2)));
}

Node* parse_impl(ParseStream& s, Node* n, Body body = Body::Items) {
  n->kind = Kind::ItemImpl;
  if (s.peek(keyword::Unsafe)) add_keyword(s, *n);
  if (!s.expect(keyword::Impl, *n)) return {};
  if (peek_impl_generics(s) && !n->add(Role::Generics, parse_generic_params(s))) return {};
  // `impl !Trait for T` is a negative impl; `impl ! {}` an inherent impl of the never type.
  if (s.peek_punct("!") && (s.peek_any_ident(1) || s.peek_punct("::", 1))) {
    if (!s.expect_punct("!", *n)) return {};
    if (!n->add(Role::Path, parse_path(s, PathStyle::Type))) return {};
    if (!s.expect(keyword::For, *n)) return {};
    if (!n->add(Role::Type, parse_type(s))) return {};
  } else {
    Node* ty = parse_type(s);
    if (!ty) return {};
    if (s.peek(keyword::For)) {
      // The type read so far is the trait: keep its path, or the invisible group that a
      // macro's `$t:path` put around it.
      if (ty->kind == Kind::TypeGroup) {
        n->add(Role::Path, ty);
      } else if (ty->kind == Kind::TypePath && !ty->node(Role::QSelf)) {
        for (Child& c : ty->children) {
          if (c.role == Role::Path) n->add(Role::Path, c.node);
        }
      } else {
        return s.fail_with(host::Error(s.arena(), "expected trait path", ty->span()));
      }
      if (!s.expect(keyword::For, *n)) return {};
      if (!n->add(Role::Type, parse_type(s))) return {};
    } else {
      n->add(Role::Type, ty);
    }
  }
  if (!parse_where_opt(s, *n)) return {};
  return finish_block_item(s, n, body);
}

// --- modules, use, extern crate, extern blocks -------------------------------------------

Node* parse_mod(ParseStream& s, Node* n) {
  n->kind = Kind::ItemMod;
  if (s.peek(keyword::Unsafe)) add_keyword(s, *n);
  if (!s.expect(keyword::Mod, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  Lookahead look(s);
  if (look.peek_punct(";")) {
    if (!s.expect_punct(";", *n)) return {};
  } else if (look.peek_group(Delimiter::Brace)) {
    if (!n->add(Role::Contents, parse_item_body(s))) return {};
  } else {
    return look.fail();
  }
  return n;
}

// A segment of a use path: an identifier, `self`, `super`, `crate` or `Self`.
const TokenTree* expect_use_segment(ParseStream& s) {
  if (s.peek(keyword::SelfValue) || s.peek(keyword::Super) || s.peek(keyword::Crate) ||
      s.peek(keyword::SelfType)) {
    return s.next_tree();
  }
  return s.expect_ident();
}

// UseTree: [`::`] (Name `::`)* (Name [`as` (Name | `_`)] | `*` | brace Group of UseTree
// separated by `,`).
Node* parse_use_tree(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* n = s.make(Kind::UseTree);
  if (s.peek_punct("::") && !s.expect_punct("::", *n)) return {};
  for (;;) {
    if (s.peek_punct("*")) {
      if (!s.expect_punct("*", *n)) return {};
      return n;
    }
    if (s.peek_group(Delimiter::Brace)) {
      Delimited g(s);
      while (!g.inner.is_empty()) {
        if (!g.node->add(Role::None, parse_use_tree(g.inner))) return {};
        if (g.inner.is_empty()) break;
        if (!g.inner.expect_punct(",", *g.node)) return {};
      }
      n->add(Role::Contents, g.close());
      return n;
    }
    if (!n->add(Role::Name, expect_use_segment(s))) return {};
    if (s.peek_punct("::")) {
      if (!s.expect_punct("::", *n)) return {};
      continue;
    }
    if (s.peek(keyword::As)) {
      add_keyword(s, *n);
      if (!parse_name_or_underscore(s, *n)) return {};
    }
    return n;
  }
}

Node* parse_use(ParseStream& s, Node* n) {
  n->kind = Kind::ItemUse;
  if (!s.expect(keyword::Use, *n)) return {};
  if (!n->add(Role::None, parse_use_tree(s))) return {};
  if (!s.expect_punct(";", *n)) return {};
  return n;
}

Node* parse_extern_crate(ParseStream& s, Node* n) {
  n->kind = Kind::ItemExternCrate;
  if (!s.expect(keyword::Extern, *n) || !s.expect(keyword::Crate, *n)) return {};
  if (!n->add(Role::Name, s.peek(keyword::SelfValue) ? s.next_tree() : s.expect_ident())) return {};
  if (s.peek(keyword::As)) {
    add_keyword(s, *n);
    if (!parse_name_or_underscore(s, *n)) return {};
  }
  if (!s.expect_punct(";", *n)) return {};
  return n;
}

Node* parse_foreign_mod(ParseStream& s, Node* n) {
  n->kind = Kind::ItemForeignMod;
  if (s.peek(keyword::Unsafe)) add_keyword(s, *n);
  if (!n->add(Role::Abi, parse_abi(s))) return {};
  if (!n->add(Role::Contents, parse_item_body(s))) return {};
  return n;
}

// --- macros ------------------------------------------------------------------------------

// ItemMacro: Attr* Vis Macro [`;`]; `macro_rules! name` puts the name into the Macro node.
// A macro delimited by parentheses or brackets needs the `;`.
Node* parse_item_macro(ParseStream& s, Node* n) {
  n->kind = Kind::ItemMacro;
  Node* m = s.make(Kind::Macro);
  const bool rules = s.peek(keyword::MacroRules) && s.peek_punct("!", 1);
  if (!m->add(Role::Path, parse_path(s, PathStyle::Mod))) return {};
  if (!s.expect_punct("!", *m)) return {};
  // 2015 code names macros `try`.
  if (rules && !m->add(Role::Name, s.expect_any_ident())) return {};
  Lookahead look(s);
  if (!look.peek_group(Delimiter::Parenthesis) && !look.peek_group(Delimiter::Bracket) &&
      !look.peek_group(Delimiter::Brace)) {
    return look.fail();
  }
  const TokenTree* t = s.next_tree();
  m->add(Role::Tokens, t);
  n->add(Role::None, m);
  if ((t->delimiter != Delimiter::Brace || s.peek_punct(";")) && !s.expect_punct(";", *n)) {
    return {};
  }
  return n;
}

// --- dispatch ----------------------------------------------------------------------------

// Skips an optional `extern ["ABI"]` at `i`; returns the index after it.
size_t skip_abi(const ParseStream& s, size_t i) {
  if (!s.peek(keyword::Extern, i)) return i;
  ++i;
  if (s.peek_literal(i)) ++i;
  return i;
}

// Which item the qualifiers (`const`, `async`, `unsafe`, `safe`, ABI) starting at `i` lead to.
enum class Next { Fn, ForeignMod, Other };

Next after_qualifiers(const ParseStream& s, size_t i) {
  while (s.peek(keyword::Const, i) || s.peek(keyword::Async, i) || s.peek(keyword::Unsafe, i) ||
         s.peek(keyword::Safe, i)) {
    ++i;
  }
  if (s.peek(keyword::Extern, i)) {
    const size_t j = skip_abi(s, i);
    if (s.peek_group(Delimiter::Brace, j)) return Next::ForeignMod;
    if (s.peek(keyword::Fn, j)) return Next::Fn;
    return Next::Other;
  }
  return s.peek(keyword::Fn, i) ? Next::Fn : Next::Other;
}

// `default` before an item of a specializing impl; a function's goes to its signature.
bool peek_default_keyword(const ParseStream& s) {
  if (!s.peek(keyword::Default)) return false;
  if (after_qualifiers(s, 1) == Next::Fn) return false;
  static constexpr Word kDefaultable[] = {keyword::Const, keyword::Type, keyword::Unsafe,
                                          keyword::Impl};
  for (const Word kw : kDefaultable) {
    if (s.peek(kw, 1)) return true;
  }
  return false;
}

bool peek_default_fn(const ParseStream& s) {
  return s.peek(keyword::Default) && after_qualifiers(s, 1) == Next::Fn;
}

// A macro invocation: `[::] ident (:: ident)* !`.
bool peek_macro_path(const ParseStream& s) {
  size_t i = s.peek_punct("::") ? 2 : 0;
  while (s.peek_any_ident(i)) {
    if (!s.peek_punct("::", i + 1)) return s.peek_punct("!", i + 1) && !s.peek_punct("!=", i + 1);
    i += 3;
  }
  return false;
}

Node* parse_item_rest(ParseStream& s, Node* n) {
  if (peek_default_keyword(s)) add_keyword(s, *n);
  if (peek_default_fn(s)) return finish_fn(s, n, false);

  const TokenTree* t = s.peek_tree();
  if (!t) return s.fail("expected item");
  if (s.peek(keyword::Fn) || s.peek(keyword::Async)) return finish_fn(s, n, false);
  if (s.peek(keyword::Const)) {
    if (after_qualifiers(s, 0) == Next::Fn) return finish_fn(s, n, false);
    return parse_const(s, n);
  }
  if (s.peek(keyword::Unsafe) || (s.peek(keyword::Safe) && (s.peek(keyword::Fn, 1) ||
                                                         s.peek(keyword::Static, 1) ||
                                                         s.peek(keyword::Extern, 1)))) {
    switch (after_qualifiers(s, 0)) {
      case Next::Fn: return finish_fn(s, n, false);
      case Next::ForeignMod: return parse_foreign_mod(s, n);
      case Next::Other: break;
    }
    if (s.peek(keyword::Static, 1)) return parse_static(s, n);
    if (s.peek(keyword::Impl, 1)) return parse_impl(s, n);
    if (s.peek(keyword::Trait, 1) || s.peek(keyword::Auto, 1)) return parse_trait(s, n);
    if (s.peek(keyword::Mod, 1)) return parse_mod(s, n);
    // None of the items after `unsafe` starts here (also `unsafe extern` followed by neither
    // `fn` nor a block): the error names them all, at the token after `unsafe`.
    s.skip();
    Lookahead look(s);
    for (const Word w : {keyword::Fn, keyword::Extern, keyword::Impl, keyword::Trait,
                         keyword::Mod, keyword::Static}) {
      look.record(w);
    }
    return look.fail();
  }
  if (s.peek(keyword::Extern)) {
    if (s.peek(keyword::Crate, 1)) return parse_extern_crate(s, n);
    switch (after_qualifiers(s, 0)) {
      case Next::Fn: return finish_fn(s, n, false);
      case Next::ForeignMod: return parse_foreign_mod(s, n);
      case Next::Other: break;
    }
    s.skip(skip_abi(s, 0));
    Lookahead look(s);
    look.peek(keyword::Fn);
    look.peek_group(Delimiter::Brace);
    return look.fail();
  }
  if (s.peek(keyword::Static)) return parse_static(s, n);
  if (s.peek(keyword::Struct)) return parse_struct(s, n);
  if (s.peek(keyword::Enum)) return parse_enum(s, n);
  if (s.peek(keyword::Type)) return parse_type_alias(s, n);
  if (s.peek(keyword::Trait)) return parse_trait(s, n);
  if (s.peek(keyword::Auto) && s.peek(keyword::Trait, 1)) return parse_trait(s, n);
  if (s.peek(keyword::Impl)) return parse_impl(s, n);
  if (s.peek(keyword::Mod)) return parse_mod(s, n);
  if (s.peek(keyword::Use)) return parse_use(s, n);
  if (s.peek(keyword::Union) && s.peek_any_ident(1)) {
    const TokenTree* name = s.peek_tree(1);
    if (name->raw || !is_keyword(name->text)) return parse_union(s, n);
  }
  if (peek_macro_path(s)) return parse_item_macro(s, n);
  return s.fail("expected item");
}

// A none-delimited group holding an item, as a macro's `$i:item` passes it on; a group
// holding only a visibility (`$v:vis`: empty, `pub` or `pub(...)`) is not one.
bool peek_item_group(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group(Delimiter::None) || t->stream.empty()) return false;
  const host::TokenStream ts = t->stream;
  const bool vis = ts[0].is_ident(keyword::Pub) &&
                   (ts.size() == 1 || (ts.size() == 2 && ts[1].is_group(Delimiter::Parenthesis)));
  return !vis;
}

// Group[none] holding one item (Item): the item stays inside its invisible group.
Node* parse_item_group(ParseStream& s) {
  Delimited fragment(s);
  if (!fragment.node->add(Role::Item, parse_item(fragment.inner))) return {};
  return fragment.close();
}

}  // namespace

// An item, or a Group[none] holding one (see parse_item_group).
Node* parse_item(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  if (peek_item_group(s)) return parse_item_group(s);
  Node* n = s.make(Kind::ItemFn);  // the kind is settled once the item is recognised
  if (!parse_outer_attrs(s, *n)) return {};
  if (!n->add(Role::Vis, parse_visibility(s))) return {};
  return parse_item_rest(s, n);
}

Node* parse_item_block_head(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* n = s.make(Kind::ItemImpl);
  if (!parse_outer_attrs(s, *n)) return {};
  if (!n->add(Role::Vis, parse_visibility(s))) return {};
  if (peek_default_keyword(s)) add_keyword(s, *n);
  const size_t unsafe = s.peek(keyword::Unsafe) ? 1 : 0;
  if (s.peek(keyword::Impl, unsafe)) return parse_impl(s, n, Body::Left);
  if (s.peek(keyword::Trait, unsafe) || s.peek(keyword::Auto, unsafe)) {
    return parse_trait(s, n, Body::Left);
  }
  return s.fail("expected `impl` or `trait`");
}

// ItemFn: Attr* Vis Signature Block, the body parsed completely.
Node* parse_item_fn(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  Node* n = s.make(Kind::ItemFn);
  if (!parse_outer_attrs(s, *n)) return {};
  if (!n->add(Role::Vis, parse_visibility(s))) return {};
  return finish_fn(s, n, true);
}

}  // namespace vesk::syntax
