#include "model/item_block.h"

#include "syntax/parse.h"

namespace vesk::model {

namespace ast = syntax::ast;

using host::Delimiter;
using host::TokenStream;
using host::TokenTree;
using syntax::Kind;

namespace {

bool is_word(const TokenTree* t, host::Str word) { return t && t->is_ident(word); }

// Groups this deep in a self type are written `..` in the owner's text: the text names a
// place in the code for people, and stays short whatever the type.
constexpr int kMaxOwnerDepth = 16;

// Tokens as text, a space only between two words (identifiers, literals), between a word
// and a bracket, after a comma or a `;` and around a `+`: `&'a [u8]`, `(A, B)`, `[T; N]`,
// `dyn Trait + Send`.
void append_text(host::Arena& arena, TokenStream tokens, int depth, host::Text& out) {
  bool word_before = false;
  for (const TokenTree& t : tokens) {
    const bool word = t.is_ident() || t.is_literal();
    const bool after_word = word_before;
    if (word && after_word) out << ' ';
    word_before = word;
    if (t.is_ident()) {
      out << t.ident_text(arena);
    } else if (t.is_literal()) {
      out << t.text;
    } else if (t.is_punct()) {
      if (t.ch == '+') out << ' ';
      out << t.ch;
      if (t.ch == ',' || t.ch == ';' || t.ch == '+') out << ' ';
      // `'a` is a joint `'` and a word, which follows without a space.
      word_before = false;
    } else {
      static constexpr char kOpen[] = {'(', '{', '[', 0};
      static constexpr char kClose[] = {')', '}', ']', 0};
      const int d = static_cast<int>(t.delimiter);
      if (after_word && t.delimiter == Delimiter::Bracket) out << ' ';
      if (kOpen[d]) out << kOpen[d];
      if (depth >= kMaxOwnerDepth) {
        out << "..";
      } else {
        append_text(arena, t.stream, depth + 1, out);
      }
      if (kClose[d]) out << kClose[d];
    }
  }
}

bool is_path_root(const TokenTree& t) {
  return t.is_ident("crate") || t.is_ident("self") || t.is_ident("super") ||
         t.is_ident("$crate");
}

// A self type's text: a path as its segments (the generic arguments and the words that
// root it left out), a macro's `$t:ty` as the type it holds, anything else as written.
host::Str owner_of(host::Arena& arena, ast::Type ty) {
  for (int unwrapped = 0; unwrapped < kMaxOwnerDepth; ++unwrapped) {
    const ast::TypeGroup group = ast::TypeGroup::cast(ty.node());
    if (!group) break;
    ty = group.inner();
  }
  host::Text text(arena);
  const ast::TypePath path = ast::TypePath::cast(ty.node());
  if (path && !path->node(syntax::Role::QSelf) && path.path()) {
    // The text follows the module path of the function, so that the leading words that
    // say where a path starts (`crate::`, `self::`, `super::`, a macro's `$crate::`) would
    // make a name that no code has: `shop::crate::m::Cart::add`. They are left out.
    bool leading = true;
    for (const ast::PathSegment segment : path.path().segments()) {
      const TokenTree* name = segment.name();
      if (leading && name && is_path_root(*name)) continue;
      if (!leading) text << "::";
      leading = false;
      if (name) text << name->ident_text(arena);
    }
  } else if (ty) {
    append_text(arena, syntax::print_regrouped(*ty), 0, text);
  }
  return text.str();
}

// One member from the start of `rest`; false, with the item parser's error in `error`,
// when it does not read as an item.
bool read_member(host::Arena& arena, TokenStream rest, host::Span end, ItemBlock::Member& out,
                 host::Error& error) {
  // Each reading has a context of its own, so that one's failure leaves no error behind.
  {
    syntax::ParseContext ctx(arena);
    syntax::ParseStream s(rest, end, ctx);
    if (MaybeItemFn::parse(s, out.function)) {
      out.is_function = true;
      out.tokens = rest.sub(0, s.position());
      out.trees = s.position();
      return true;
    }
  }
  // A function that a macro passed in as `$i:item`, in one invisible group per macro.
  if (rest[0].is_group(Delimiter::None)) {
    const TokenTree& group = host::innermost_group(rest[0]);
    syntax::ParseContext ctx(arena);
    syntax::ParseStream s(group.stream, group.close, ctx);
    if (MaybeItemFn::parse(s, out.function) && s.is_empty()) {
      out.is_function = true;
      out.tokens = group.stream;
      out.trees = 1;
      return true;
    }
  }
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(rest, end, ctx);
  const syntax::Node* item = syntax::parse_item(s);
  if (!item) {
    error = ctx.error;
    return false;
  }
  out.is_function = false;
  out.is_macro = item->kind == Kind::ItemMacro || item->kind == Kind::Group;
  out.tokens = rest.sub(0, s.position());
  out.trees = s.position();
  return true;
}

}  // namespace

bool looks_like_item_block(TokenStream item) {
  size_t i = 0;
  auto at = [&](size_t k) { return k < item.size() ? &item[k] : nullptr; };
  while (at(i) && at(i)->is_punct('#') && at(i + 1) && at(i + 1)->is_group(Delimiter::Bracket)) {
    i += 2;
  }
  if (is_word(at(i), "pub")) {
    ++i;
    if (at(i) && at(i)->is_group(Delimiter::Parenthesis)) ++i;
  } else if (at(i) && at(i)->is_group(Delimiter::None) &&
             (at(i)->stream.empty() || at(i)->stream[0].is_ident("pub"))) {
    ++i;  // a macro's `$v:vis`
  }
  if (is_word(at(i), "default")) ++i;
  if (is_word(at(i), "unsafe")) ++i;
  if (is_word(at(i), "auto")) ++i;
  return is_word(at(i), "impl") || is_word(at(i), "trait");
}

bool ItemBlock::read(syntax::ParseContext& ctx, TokenStream item, ItemBlock& out) {
  host::Arena& arena = ctx.arena;
  out = ItemBlock();
  syntax::ParseStream s(item, host::Span::call_site(), ctx);
  const syntax::Node* head = syntax::parse_item_block_head(s);
  if (!head || head->kind == Kind::ItemTraitAlias) return false;
  out.head = item.sub(0, s.position());
  out.body = s.next_tree();
  if (!s.check_empty()) return false;
  if (const ast::ItemTrait trait = ast::ItemTrait::cast(head)) {
    out.owner = trait.name()->ident_text(arena);
  } else {
    out.owner = owner_of(arena, ast::ItemImpl::cast(head).self_type());
  }

  const TokenStream body = out.body->stream;
  const host::Span end = out.body->close;
  size_t i = 0;
  while (i + 2 < body.size() && body[i].is_punct('#') && body[i + 1].is_punct('!') &&
         body[i + 2].is_group(Delimiter::Bracket)) {
    i += 3;
  }
  out.inner_attributes = body.sub(0, i);
  out.members = host::Vec<Member>(arena);
  while (i < body.size()) {
    Member member;
    if (!read_member(arena, body.sub(i), end, member, out.unread_error)) {
      out.unread = body.sub(i);
      break;
    }
    out.members.push_back(member);
    i += member.trees;
  }
  return true;
}

}  // namespace vesk::model
