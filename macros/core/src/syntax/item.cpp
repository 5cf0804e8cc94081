// Items and whole files.
//
// Every item node starts with its outer attributes (Attr) and its visibility (Vis, present
// even when empty); the shape of each kind is noted at its Kind in node.h. The parser
// accepts what the language's grammar accepts and leaves to the compiler what it checks
// later (a body-less function at module level, a visibility on an impl block).
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/sig_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

// A group's opening tree, consumed; the caller enters it and fills a Group node.
struct OpenGroup {
  const TokenTree* tree;
  NodePtr node;
  ParseStream inner;
};

OpenGroup open_group(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  return OpenGroup{t, ParseStream::group_node(*t), s.enter(*t)};
}

NodePtr close_group(ParseStream& s, OpenGroup& g) {
  s.leave(g.inner, g.tree->delimiter);
  return std::move(g.node);
}

void add_keyword(ParseStream& s, Node& n) { n.add(Role::Keyword, s.next_tree()); }

void parse_generics_opt(ParseStream& s, Node& n) {
  if (s.peek_punct("<")) n.add(Role::Generics, parse_generic_params(s));
}

void parse_where_opt(ParseStream& s, Node& n) {
  if (s.peek_ident("where")) n.add(Role::Where, parse_where_clause(s));
}

// A name or `_` (constants, renames): `_` is a Keyword.
void parse_name_or_underscore(ParseStream& s, Node& n) {
  if (s.peek_ident("_")) {
    add_keyword(s, n);
  } else {
    n.add(Role::Name, s.expect_ident());
  }
}

// The brace Group of modules, traits, impls and extern blocks: inner attributes (Attr),
// then items (Item).
NodePtr parse_item_body(ParseStream& s) {
  if (!s.peek_group(Delimiter::Brace)) throw s.error("expected `{`");
  OpenGroup g = open_group(s);
  parse_inner_attrs(g.inner, *g.node);
  while (!g.inner.is_empty()) g.node->add(Role::Item, parse_item(g.inner));
  return close_group(s, g);
}

// --- functions ---------------------------------------------------------------------------

NodePtr finish_fn(ParseStream& s, NodePtr n, bool body_required) {
  n->kind = Kind::ItemFn;
  n->add(Role::Sig, parse_signature(s));
  if (!body_required) {
    Lookahead look(s);
    if (look.peek_punct(";")) {
      s.expect_punct(";", *n);
      return n;
    }
    if (!look.test(s.peek_group(Delimiter::Brace), "`{`")) throw look.error();
  }
  n->add(Role::Block, parse_block(s));
  return n;
}

// --- structs, enums, unions --------------------------------------------------------------

// FieldDef: Attr* Vis [Name `:`] Type.
NodePtr parse_field(ParseStream& s, bool named) {
  NodePtr f = make_node(Kind::FieldDef);
  parse_outer_attrs(s, *f);
  f->add(Role::Vis, parse_visibility(s));
  if (named) {
    f->add(Role::Name, s.expect_ident());
    s.expect_punct(":", *f);
  }
  f->add(Role::Type, parse_type(s));
  return f;
}

// A brace (named) or paren (tuple) Group of FieldDef (Field) separated by `,`.
NodePtr parse_fields(ParseStream& s) {
  OpenGroup g = open_group(s);
  const bool named = g.tree->delimiter == Delimiter::Brace;
  while (!g.inner.is_empty()) {
    g.node->add(Role::Field, parse_field(g.inner, named));
    if (g.inner.is_empty()) break;
    g.inner.expect_punct(",", *g.node);
  }
  return close_group(s, g);
}

NodePtr parse_struct(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemStruct;
  s.expect_keyword("struct", *n);
  n->add(Role::Name, s.expect_ident());
  parse_generics_opt(s, *n);
  Lookahead first(s);
  if (first.test(s.peek_group(Delimiter::Parenthesis), "`(`")) {
    n->add(Role::None, parse_fields(s));
    parse_where_opt(s, *n);
    s.expect_punct(";", *n);
    return n;
  }
  const bool where = first.peek_ident("where");
  parse_where_opt(s, *n);
  Lookahead look = where ? Lookahead(s) : first;
  if (look.peek_punct(";")) {
    s.expect_punct(";", *n);
  } else if (look.test(s.peek_group(Delimiter::Brace), "`{`")) {
    n->add(Role::None, parse_fields(s));
  } else {
    throw look.error();
  }
  return n;
}

// Variant: Attr* Vis Name [Group of FieldDef] [`=` Expr].
NodePtr parse_variant(ParseStream& s) {
  NodePtr v = make_node(Kind::Variant);
  parse_outer_attrs(s, *v);
  v->add(Role::Vis, parse_visibility(s));
  v->add(Role::Name, s.expect_ident());
  if (s.peek_group(Delimiter::Brace) || s.peek_group(Delimiter::Parenthesis)) {
    v->add(Role::None, parse_fields(s));
  }
  if (s.peek_punct("=") && !s.peek_punct("==") && !s.peek_punct("=>")) {
    s.expect_punct("=", *v);
    v->add(Role::Expr, parse_expr(s));
  }
  return v;
}

NodePtr parse_enum(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemEnum;
  s.expect_keyword("enum", *n);
  n->add(Role::Name, s.expect_ident());
  parse_generics_opt(s, *n);
  parse_where_opt(s, *n);
  if (!s.peek_group(Delimiter::Brace)) throw s.error("expected `{`");
  OpenGroup g = open_group(s);
  while (!g.inner.is_empty()) {
    g.node->add(Role::Field, parse_variant(g.inner));
    if (g.inner.is_empty()) break;
    g.inner.expect_punct(",", *g.node);
  }
  n->add(Role::None, close_group(s, g));
  return n;
}

NodePtr parse_union(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemUnion;
  add_keyword(s, *n);
  n->add(Role::Name, s.expect_ident());
  parse_generics_opt(s, *n);
  parse_where_opt(s, *n);
  if (!s.peek_group(Delimiter::Brace)) throw s.error("expected `{`");
  n->add(Role::None, parse_fields(s));
  return n;
}

// --- type aliases, constants, statics ----------------------------------------------------

NodePtr parse_type_alias(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemType;
  s.expect_keyword("type", *n);
  n->add(Role::Name, s.expect_ident());
  parse_generics_opt(s, *n);
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    s.expect_punct(":", *n);
    if (!s.peek_ident("where") && !s.peek_punct("=") && !s.peek_punct(";")) parse_bounds(s, *n);
  }
  parse_where_opt(s, *n);
  if (s.peek_punct("=")) {
    s.expect_punct("=", *n);
    n->add(Role::Type, parse_type(s));
    parse_where_opt(s, *n);
  }
  s.expect_punct(";", *n);
  return n;
}

// `: Type [= Expr] ;` of constants and statics.
void finish_value_item(ParseStream& s, Node& n) {
  s.expect_punct(":", n);
  n.add(Role::Type, parse_type(s));
  if (s.peek_punct("=")) {
    s.expect_punct("=", n);
    n.add(Role::Expr, parse_expr(s));
  }
  s.expect_punct(";", n);
}

NodePtr parse_const(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemConst;
  s.expect_keyword("const", *n);
  parse_name_or_underscore(s, *n);
  finish_value_item(s, *n);
  return n;
}

NodePtr parse_static(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemStatic;
  if (s.peek_ident("unsafe") || s.peek_ident("safe")) add_keyword(s, *n);
  s.expect_keyword("static", *n);
  if (s.peek_ident("mut")) add_keyword(s, *n);
  n->add(Role::Name, s.expect_ident());
  finish_value_item(s, *n);
  return n;
}

// --- traits and impls --------------------------------------------------------------------

NodePtr parse_trait(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemTrait;
  if (s.peek_ident("unsafe")) add_keyword(s, *n);
  if (s.peek_ident("auto")) add_keyword(s, *n);
  s.expect_keyword("trait", *n);
  n->add(Role::Name, s.expect_ident());
  parse_generics_opt(s, *n);
  if (s.peek_punct("=")) {
    n->kind = Kind::ItemTraitAlias;
    s.expect_punct("=", *n);
    parse_bounds(s, *n);
    parse_where_opt(s, *n);
    s.expect_punct(";", *n);
    return n;
  }
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    s.expect_punct(":", *n);
    if (!s.peek_ident("where") && !s.peek_group(Delimiter::Brace)) parse_bounds(s, *n);
  }
  parse_where_opt(s, *n);
  n->add(Role::None, parse_item_body(s));
  return n;
}

// `impl<` opens generic parameters unless it starts a qualified type (`impl <T as A>::B`).
bool peek_impl_generics(const ParseStream& s) {
  if (!s.peek_punct("<")) return false;
  if (s.peek_punct(">", 1) || s.peek_punct("#", 1) || s.peek_lifetime(1) ||
      s.peek_ident("const", 1)) {
    return true;
  }
  if (!s.peek_any_ident(1)) return false;
  const TokenTree* after = s.peek_tree(2);
  return after && (after->is_punct('>') || after->is_punct(',') || after->is_punct('=') ||
                   (after->is_punct(':') && !s.peek_punct("::", 2)));
}

NodePtr parse_impl(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemImpl;
  if (s.peek_ident("unsafe")) add_keyword(s, *n);
  s.expect_keyword("impl", *n);
  if (peek_impl_generics(s)) n->add(Role::Generics, parse_generic_params(s));
  // `impl !Trait for T` is a negative impl; `impl ! {}` an inherent impl of the never type.
  if (s.peek_punct("!") && (s.peek_any_ident(1) || s.peek_punct("::", 1))) {
    s.expect_punct("!", *n);
    n->add(Role::Path, parse_path(s, PathStyle::Type));
    s.expect_keyword("for", *n);
    n->add(Role::Type, parse_type(s));
  } else {
    NodePtr ty = parse_type(s);
    if (s.peek_ident("for")) {
      // The type read so far is the trait: keep its path, or the invisible group that a
      // macro's `$t:path` put around it.
      if (ty->kind == Kind::TypeGroup) {
        n->add(Role::Path, std::move(ty));
      } else if (ty->kind == Kind::TypePath && !ty->node(Role::QSelf)) {
        for (Child& c : ty->children) {
          if (c.role == Role::Path) n->add(Role::Path, std::move(c.node));
        }
      } else {
        throw host::Error("expected trait path", ty->span());
      }
      s.expect_keyword("for", *n);
      n->add(Role::Type, parse_type(s));
    } else {
      n->add(Role::Type, std::move(ty));
    }
  }
  parse_where_opt(s, *n);
  n->add(Role::None, parse_item_body(s));
  return n;
}

// --- modules, use, extern crate, extern blocks -------------------------------------------

NodePtr parse_mod(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemMod;
  if (s.peek_ident("unsafe")) add_keyword(s, *n);
  s.expect_keyword("mod", *n);
  n->add(Role::Name, s.expect_ident());
  Lookahead look(s);
  if (look.peek_punct(";")) {
    s.expect_punct(";", *n);
  } else if (look.test(s.peek_group(Delimiter::Brace), "`{`")) {
    n->add(Role::None, parse_item_body(s));
  } else {
    throw look.error();
  }
  return n;
}

// A segment of a use path: an identifier, `self`, `super`, `crate` or `Self`.
TokenTree expect_use_segment(ParseStream& s) {
  if (s.peek_ident("self") || s.peek_ident("super") || s.peek_ident("crate") ||
      s.peek_ident("Self")) {
    return s.next_tree();
  }
  return s.expect_ident();
}

// UseTree: [`::`] (Name `::`)* (Name [`as` (Name | `_`)] | `*` | brace Group of UseTree
// separated by `,`).
NodePtr parse_use_tree(ParseStream& s) {
  NestingGuard guard(s);
  NodePtr n = make_node(Kind::UseTree);
  if (s.peek_punct("::")) s.expect_punct("::", *n);
  for (;;) {
    if (s.peek_punct("*")) {
      s.expect_punct("*", *n);
      return n;
    }
    if (s.peek_group(Delimiter::Brace)) {
      OpenGroup g = open_group(s);
      while (!g.inner.is_empty()) {
        g.node->add(Role::None, parse_use_tree(g.inner));
        if (g.inner.is_empty()) break;
        g.inner.expect_punct(",", *g.node);
      }
      n->add(Role::None, close_group(s, g));
      return n;
    }
    n->add(Role::Name, expect_use_segment(s));
    if (s.peek_punct("::")) {
      s.expect_punct("::", *n);
      continue;
    }
    if (s.peek_ident("as")) {
      add_keyword(s, *n);
      parse_name_or_underscore(s, *n);
    }
    return n;
  }
}

NodePtr parse_use(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemUse;
  s.expect_keyword("use", *n);
  n->add(Role::None, parse_use_tree(s));
  s.expect_punct(";", *n);
  return n;
}

NodePtr parse_extern_crate(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemExternCrate;
  s.expect_keyword("extern", *n);
  s.expect_keyword("crate", *n);
  n->add(Role::Name, s.peek_ident("self") ? s.next_tree() : s.expect_ident());
  if (s.peek_ident("as")) {
    add_keyword(s, *n);
    parse_name_or_underscore(s, *n);
  }
  s.expect_punct(";", *n);
  return n;
}

NodePtr parse_foreign_mod(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemForeignMod;
  if (s.peek_ident("unsafe")) add_keyword(s, *n);
  n->add(Role::Abi, parse_abi(s));
  n->add(Role::None, parse_item_body(s));
  return n;
}

// --- macros ------------------------------------------------------------------------------

// ItemMacro: Attr* Vis Macro [`;`]; `macro_rules! name` puts the name into the Macro node.
// A macro delimited by parentheses or brackets needs the `;`.
NodePtr parse_item_macro(ParseStream& s, NodePtr n) {
  n->kind = Kind::ItemMacro;
  NodePtr m = make_node(Kind::Macro);
  const bool rules = s.peek_ident("macro_rules") && s.peek_punct("!", 1);
  m->add(Role::Path, parse_path(s, PathStyle::Mod));
  s.expect_punct("!", *m);
  if (rules) m->add(Role::Name, s.expect_any_ident());  // 2015 code names macros `try`
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group() || t->delimiter == Delimiter::None) {
    throw s.error("expected one of: `(`, `[`, `{`");
  }
  m->add(Role::Tokens, s.next_tree());
  n->add(Role::None, std::move(m));
  if (t->delimiter != Delimiter::Brace || s.peek_punct(";")) s.expect_punct(";", *n);
  return n;
}

// --- dispatch ----------------------------------------------------------------------------

// Skips an optional `extern ["ABI"]` at `i`; returns the index after it.
size_t skip_abi(const ParseStream& s, size_t i) {
  if (!s.peek_ident("extern", i)) return i;
  ++i;
  if (s.peek_literal(i)) ++i;
  return i;
}

// Which item the qualifiers (`const`, `async`, `unsafe`, `safe`, ABI) starting at `i` lead to.
enum class Next { Fn, ForeignMod, Other };

Next after_qualifiers(const ParseStream& s, size_t i) {
  while (s.peek_ident("const", i) || s.peek_ident("async", i) || s.peek_ident("unsafe", i) ||
         s.peek_ident("safe", i)) {
    ++i;
  }
  if (s.peek_ident("extern", i)) {
    const size_t j = skip_abi(s, i);
    if (s.peek_group(Delimiter::Brace, j)) return Next::ForeignMod;
    if (s.peek_ident("fn", j)) return Next::Fn;
    return Next::Other;
  }
  return s.peek_ident("fn", i) ? Next::Fn : Next::Other;
}

// `default` before an item of a specializing impl; a function's goes to its signature.
bool peek_default_keyword(const ParseStream& s) {
  if (!s.peek_ident("default")) return false;
  if (after_qualifiers(s, 1) == Next::Fn) return false;
  for (const char* kw : {"const", "type", "unsafe", "impl"}) {
    if (s.peek_ident(kw, 1)) return true;
  }
  return false;
}

bool peek_default_fn(const ParseStream& s) {
  return s.peek_ident("default") && after_qualifiers(s, 1) == Next::Fn;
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

NodePtr parse_item_rest(ParseStream& s, NodePtr n) {
  if (peek_default_keyword(s)) add_keyword(s, *n);
  if (peek_default_fn(s)) return finish_fn(s, std::move(n), false);

  const TokenTree* t = s.peek_tree();
  if (!t) throw s.error("expected item");
  if (s.peek_ident("fn") || s.peek_ident("async")) return finish_fn(s, std::move(n), false);
  if (s.peek_ident("const")) {
    if (after_qualifiers(s, 0) == Next::Fn) return finish_fn(s, std::move(n), false);
    return parse_const(s, std::move(n));
  }
  if (s.peek_ident("unsafe") || (s.peek_ident("safe") && (s.peek_ident("fn", 1) ||
                                                         s.peek_ident("static", 1) ||
                                                         s.peek_ident("extern", 1)))) {
    switch (after_qualifiers(s, 0)) {
      case Next::Fn: return finish_fn(s, std::move(n), false);
      case Next::ForeignMod: return parse_foreign_mod(s, std::move(n));
      case Next::Other: break;
    }
    if (s.peek_ident("static", 1)) return parse_static(s, std::move(n));
    if (s.peek_ident("impl", 1)) return parse_impl(s, std::move(n));
    if (s.peek_ident("trait", 1) || s.peek_ident("auto", 1)) return parse_trait(s, std::move(n));
    if (s.peek_ident("mod", 1)) return parse_mod(s, std::move(n));
    s.skip();
    throw s.error("expected one of: `fn`, `extern`, `impl`, `trait`, `mod`, `static`");
  }
  if (s.peek_ident("extern")) {
    if (s.peek_ident("crate", 1)) return parse_extern_crate(s, std::move(n));
    switch (after_qualifiers(s, 0)) {
      case Next::Fn: return finish_fn(s, std::move(n), false);
      case Next::ForeignMod: return parse_foreign_mod(s, std::move(n));
      case Next::Other: break;
    }
    s.skip(skip_abi(s, 0));
    throw s.error("expected `fn` or `{`");
  }
  if (s.peek_ident("static")) return parse_static(s, std::move(n));
  if (s.peek_ident("struct")) return parse_struct(s, std::move(n));
  if (s.peek_ident("enum")) return parse_enum(s, std::move(n));
  if (s.peek_ident("type")) return parse_type_alias(s, std::move(n));
  if (s.peek_ident("trait")) return parse_trait(s, std::move(n));
  if (s.peek_ident("auto") && s.peek_ident("trait", 1)) return parse_trait(s, std::move(n));
  if (s.peek_ident("impl")) return parse_impl(s, std::move(n));
  if (s.peek_ident("mod")) return parse_mod(s, std::move(n));
  if (s.peek_ident("use")) return parse_use(s, std::move(n));
  if (s.peek_ident("union") && s.peek_any_ident(1)) {
    const TokenTree* name = s.peek_tree(1);
    if (name->raw || !is_keyword(name->text)) return parse_union(s, std::move(n));
  }
  if (peek_macro_path(s)) return parse_item_macro(s, std::move(n));
  throw s.error("expected item");
}

// A none-delimited group holding an item, as a macro's `$i:item` passes it on; a group
// holding only a visibility (`$v:vis`: empty, `pub` or `pub(...)`) is not one.
bool peek_item_group(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group(Delimiter::None) || t->stream.empty()) return false;
  const host::TokenStream& ts = t->stream;
  const bool vis = ts[0].is_ident("pub") &&
                   (ts.size() == 1 || (ts.size() == 2 && ts[1].is_group(Delimiter::Parenthesis)));
  return !vis;
}

// Group[none] holding one item (Item): the item stays inside its invisible group.
NodePtr parse_item_group(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  g->add(Role::Item, parse_item(inner));
  s.leave(inner, t->delimiter);
  return g;
}

}  // namespace

// An item, or a Group[none] holding one (see parse_item_group).
NodePtr parse_item(ParseStream& s) {
  NestingGuard guard(s);
  if (peek_item_group(s)) return parse_item_group(s);
  NodePtr n = make_node(Kind::ItemFn);  // the kind is settled once the item is recognised
  parse_outer_attrs(s, *n);
  n->add(Role::Vis, parse_visibility(s));
  return parse_item_rest(s, std::move(n));
}

// ItemFn: Attr* Vis Signature Block, the body parsed completely.
NodePtr parse_item_fn(ParseStream& s) {
  NestingGuard guard(s);
  NodePtr n = make_node(Kind::ItemFn);
  parse_outer_attrs(s, *n);
  n->add(Role::Vis, parse_visibility(s));
  return finish_fn(s, std::move(n), true);
}

}  // namespace vesk::syntax
