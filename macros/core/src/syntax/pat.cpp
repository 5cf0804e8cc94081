// Patterns.
//
// `parse_pat` reads alternatives separated by `|` (with an optional leading `|`);
// `parse_pat_single` reads one alternative. Every recursion passes through
// `parse_pat_single`, which holds the nesting guard.
#include "syntax/parse.h"
#include "syntax/peek.h"

namespace vesk::syntax {

using host::Delimiter;
using host::Str;
using host::TokenTree;

namespace {

Node* parse_pat_no_range(ParseStream& s);

// A `|` that separates alternatives: not the first half of `||` or `|=`.
bool peek_or_bar(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_punct('|')) return false;
  return !s.peek_punct("||") && !s.peek_punct("|=");
}

// Identifiers that begin a path rather than naming a binding.
bool is_path_keyword(const TokenTree& t) {
  return t.is_ident(keyword::SelfType) || t.is_ident(keyword::Super) ||
         t.is_ident(keyword::Crate) || t.is_ident(keyword::SelfValue);
}

// An identifier that may be a binding name or the first segment of a path.
bool is_plain_ident(const TokenTree& t) {
  return t.is_ident() && (t.raw || (!t.is_ident(keyword::Underscore) && !is_keyword(t.text)));
}

bool peek_pat_path_start(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  if (t->is_ident()) return is_plain_ident(*t) || is_path_keyword(*t);
  return s.peek_punct("::") || s.peek_punct("<");
}

// `-` followed by a literal: a negative literal pattern.
bool peek_negative_literal(const ParseStream& s) {
  return s.peek_punct("-") && !s.peek_punct("->") && !s.peek_punct("-=") && s.peek_literal(1);
}

// The operators of range patterns, longest first; `...` is the obsolete inclusive form.
const char* peek_range_op(const ParseStream& s) {
  if (s.peek_punct("..=")) return "..=";
  if (s.peek_punct("...")) return "...";
  if (s.peek_punct("..")) return "..";
  return nullptr;
}

bool peek_range_end(const ParseStream& s) {
  return s.peek_literal() || peek_negative_literal(s) || peek_pat_path_start(s);
}

// PatLit: [`-` (Op)] literal (Lit); `true` and `false` are literal identifiers (Lit).
Node* parse_lit_pat(ParseStream& s) {
  Node* n = s.make(Kind::PatLit);
  if (s.peek_punct("-") && !s.expect_punct("-", *n, Role::Op)) return {};
  n->add(Role::Lit, s.next_tree());
  return n;
}

// PatPath: [QSelf] Path, in expression style (generic arguments after `::`).
Node* parse_path_pat(ParseStream& s) {
  Node* n = s.make(Kind::PatPath);
  if (s.peek_punct("<") && !n->add(Role::QSelf, parse_qself(s))) return {};
  if (!n->add(Role::Path, parse_path(s, PathStyle::Expr))) return {};
  return n;
}

// The end of a range: a literal, a negative literal or a path.
Node* parse_range_end(ParseStream& s) {
  if (s.peek_literal() || peek_negative_literal(s)) return parse_lit_pat(s);
  if (peek_pat_path_start(s)) return parse_path_pat(s);
  return s.fail("expected range end");
}

// PatRange: [Pat (Lhs)] `..=` | `...` | `..` (Op) [Pat (Rhs)]. Only `..` may stand without
// an end (`a..`); `..=b` and `..b` have no start.
Node* finish_range(ParseStream& s, Node* lhs, Str op) {
  Node* n = s.make(Kind::PatRange);
  if (lhs) n->add(Role::Lhs, lhs);
  if (!s.expect_punct(op, *n, Role::Op)) return {};
  if ((op != ".." || peek_range_end(s)) && !n->add(Role::Rhs, parse_range_end(s))) return {};
  return n;
}

Node* maybe_range(ParseStream& s, Node* lhs, bool allow_range) {
  if (!lhs || !allow_range) return lhs;
  const char* op = peek_range_op(s);
  return op ? finish_range(s, lhs, op) : lhs;
}

// Fills `group` (a Group node) with comma-separated patterns read from `inner`; sets
// `comma` when a comma was read.
bool parse_pat_list(ParseStream& inner, Node& group, bool& comma) {
  comma = false;
  while (!inner.is_empty()) {
    if (!group.add(Role::Pat, parse_pat(inner))) return {};
    if (inner.is_empty()) break;
    if (!inner.expect_punct(",", group)) return {};
    comma = true;
  }
  return true;
}

// A delimited group of patterns: enters it, fills a Group node, and reports leftovers.
Node* parse_pat_group(ParseStream& s, bool* comma = nullptr) {
  Delimited group(s);
  bool c = false;
  if (!parse_pat_list(group.inner, *group.node, c)) return {};
  if (comma) *comma = c;
  return group.close();
}

// `(p)` is PatParen; `()`, `(p,)`, `(p, q)` and `(..)` are PatTuple.
Node* parse_paren_pat(ParseStream& s) {
  bool comma = false;
  Node* g = parse_pat_group(s, &comma);
  if (!g) return {};
  const bool paren = !comma && g->children.size() == 1 && g->children[0].node &&
                     g->children[0].node->kind != Kind::PatRest;
  Node* n = s.make(paren ? Kind::PatParen : Kind::PatTuple);
  n->add(Role::Contents, g);
  return n;
}

// PatGroup: a none-delimited Group holding one pattern (what a macro's `$p` expands to).
Node* parse_none_group_pat(ParseStream& s) {
  Delimited fragment(s);
  if (!fragment.node->add(Role::Pat, parse_pat(fragment.inner))) return {};
  Node* n = s.make(Kind::PatGroup);
  n->add(Role::Contents, fragment.close());
  return n;
}

// PatIdent: [`ref`] [`mut`] Name [`@` Pat]. The shorthand of a field pattern has no `@`.
Node* parse_ident_pat(ParseStream& s, bool allow_at) {
  Node* n = s.make(Kind::PatIdent);
  if (s.peek(keyword::Ref)) n->add(Role::Keyword, s.next_tree());
  if (s.peek(keyword::Mut)) n->add(Role::Keyword, s.next_tree());
  if (!n->add(Role::Name, s.peek(keyword::SelfValue) ? s.next_tree() : s.expect_ident())) return {};
  if (allow_at && s.peek_punct("@")) {
    if (!s.expect_punct("@", *n)) return {};
    if (!n->add(Role::Pat, parse_pat_single(s))) return {};
  }
  return n;
}

// PatRef: `&` [`mut`] Pat. Each `&` of `&&` is a reference pattern of its own.
Node* parse_ref_pat(ParseStream& s) {
  Node* n = s.make(Kind::PatRef);
  n->add(Role::None, s.next_tree());
  if (s.peek(keyword::Mut)) n->add(Role::Keyword, s.next_tree());
  if (!n->add(Role::Pat, parse_pat_no_range(s))) return {};
  return n;
}

// PatBox: `box` Pat. Unstable, but a nightly crate may write it in a parameter.
Node* parse_box_pat(ParseStream& s) {
  Node* n = s.make(Kind::PatBox);
  n->add(Role::Keyword, s.next_tree());
  if (!n->add(Role::Pat, parse_pat_no_range(s))) return {};
  return n;
}

// Macro: Path `!` Group (Tokens, kept raw).
Node* finish_macro(ParseStream& s, Node* path) {
  Node* m = s.make(Kind::Macro);
  m->add(Role::Path, path);
  if (!s.expect_punct("!", *m)) return {};
  if (!m->add(Role::Tokens, s.next_tree())) return {};
  return m;
}

// FieldPat: Attr* (Member `:` Pat | PatIdent shorthand); `..` becomes PatRest (Rest), which
// takes the attributes read before it.
Node* parse_field_pat(ParseStream& s) {
  Node* n = s.make(Kind::FieldPat);
  if (!parse_outer_attrs(s, *n)) return {};
  if (s.peek_punct("..") && !s.peek_punct("..=") && !s.peek_punct("...")) {
    Node* rest = s.make(Kind::PatRest);
    rest->children.take_back(n->children);
    if (!s.expect_punct("..", *rest, Role::None)) return {};
    return rest;
  }
  const TokenTree* t = s.peek_tree();
  const bool member = t && (t->is_ident() || t->is_literal()) && s.peek_punct(":", 1) &&
                      !s.peek_punct("::", 1);
  if (member) {
    if (!n->add(Role::Member, t->is_literal() ? s.next_tree() : s.expect_ident())) return {};
    if (!s.expect_punct(":", *n)) return {};
    if (!n->add(Role::Pat, parse_pat(s))) return {};
  } else if (!n->add(Role::Pat, parse_ident_pat(s, /*allow_at=*/false))) {
    return {};
  }
  return n;
}

// The brace Group of a struct pattern: FieldPat (Field), `,`, PatRest (Rest).
Node* parse_struct_fields(ParseStream& s) {
  Delimited braces(s);
  while (!braces.inner.is_empty()) {
    Node* f = parse_field_pat(braces.inner);
    if (!f) return {};
    const bool rest = f->kind == Kind::PatRest;
    braces.node->add(rest ? Role::Rest : Role::Field, f);
    if (braces.inner.is_empty()) break;
    if (rest) break;  // nothing may follow `..`; the leftover is reported below
    if (!braces.inner.expect_punct(",", *braces.node)) return {};
  }
  return braces.close();
}

// A pattern that starts with a path: path, tuple struct, struct, macro or range.
Node* parse_path_based(ParseStream& s, bool allow_range) {
  Node* qself = nullptr;
  if (s.peek_punct("<") && !(qself = parse_qself(s))) return {};
  Node* path = parse_path(s, PathStyle::Expr);
  if (!path) return {};
  if (!qself && peek_macro_bang(s)) {
    Node* n = s.make(Kind::PatMacro);
    if (!n->add(Role::None, finish_macro(s, path))) return {};
    return n;
  }
  const bool tuple = s.peek_group(Delimiter::Parenthesis);
  const bool brace = s.peek_group(Delimiter::Brace);
  Node* n = s.make(tuple ? Kind::PatTupleStruct : brace ? Kind::PatStruct : Kind::PatPath);
  if (qself) n->add(Role::QSelf, qself);
  n->add(Role::Path, path);
  if (tuple) return n->add(Role::Contents, parse_pat_group(s)) ? n : nullptr;
  if (brace) return n->add(Role::Contents, parse_struct_fields(s)) ? n : nullptr;
  return maybe_range(s, n, allow_range);
}

// One alternative; ranges are allowed unless the pattern is the operand of `&`.
Node* parse_single(ParseStream& s, bool allow_range) {
  NestingGuard guard(s);
  if (!guard) return {};
  const TokenTree* t = s.peek_tree();
  if (!t) return s.fail("expected pattern");

  if (t->is_group(Delimiter::None)) return maybe_range(s, parse_none_group_pat(s), allow_range);
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren_pat(s);
  if (t->is_group(Delimiter::Bracket)) {
    Node* n = s.make(Kind::PatSlice);
    if (!n->add(Role::Contents, parse_pat_group(s))) return {};
    return n;
  }
  if (t->is_literal() || peek_negative_literal(s)) {
    return maybe_range(s, parse_lit_pat(s), allow_range);
  }
  if (t->is_punct('&')) return parse_ref_pat(s);
  if (const char* op = peek_range_op(s)) {
    const Str range_op = op;
    ParseStream after = s.fork();
    after.skip(range_op.size());
    if (range_op == ".." && !(allow_range && peek_range_end(after))) {
      Node* n = s.make(Kind::PatRest);
      if (!s.expect_punct("..", *n, Role::None)) return {};
      return n;
    }
    if (allow_range && range_op != "...") return finish_range(s, nullptr, range_op);
    return s.fail("expected pattern");
  }
  if (t->is_ident()) {
    if (t->is_ident(keyword::Underscore)) {
      Node* n = s.make(Kind::PatWild);
      n->add(Role::Keyword, s.next_tree());
      return n;
    }
    if (t->is_ident(keyword::True) || t->is_ident(keyword::False)) {
      Node* n = s.make(Kind::PatLit);
      n->add(Role::Lit, s.next_tree());
      return n;
    }
    if (t->is_ident(keyword::Ref) || t->is_ident(keyword::Mut)) return parse_ident_pat(s, true);
    if (t->is_ident(keyword::Box)) return parse_box_pat(s);
    if (t->is_ident(keyword::Const) && s.peek_group(Delimiter::Brace, 1)) {
      Node* n = s.make(Kind::PatConst);
      n->add(Role::Keyword, s.next_tree());
      if (!n->add(Role::Block, parse_block(s))) return {};
      return n;
    }
    if (is_plain_ident(*t) || t->is_ident(keyword::SelfValue)) {
      // A lone identifier binds a name; one that a path, a group, a macro's `!` or a range
      // operator follows is the start of a path.
      const bool path_follows = s.peek_punct("::", 1);
      const TokenTree* next = s.peek_tree(1);
      const bool group_follows = next && (next->is_group(Delimiter::Parenthesis) ||
                                          next->is_group(Delimiter::Brace));
      ParseStream after = s.fork();
      after.skip();
      const bool bang = peek_macro_bang(after);
      const bool range = allow_range && peek_range_op(after) != nullptr;
      if (!path_follows && !group_follows && !bang && !range) return parse_ident_pat(s, true);
    }
  }
  if (peek_pat_path_start(s)) return parse_path_based(s, allow_range);
  return s.fail("expected pattern");
}

Node* parse_pat_no_range(ParseStream& s) { return parse_single(s, /*allow_range=*/false); }

}  // namespace

Node* parse_pat_single(ParseStream& s) { return parse_single(s, /*allow_range=*/true); }

// PatOr: [`|`] Pat (`|` Pat)*; without any `|` the single pattern itself.
Node* parse_pat(ParseStream& s) {
  Node* n = s.make(Kind::PatOr);
  if (peek_or_bar(s)) n->add(Role::None, s.next_tree());
  Node* first = parse_pat_single(s);
  if (!first) return {};
  if (n->children.empty() && !peek_or_bar(s)) return first;
  n->add(Role::Pat, first);
  while (peek_or_bar(s)) {
    n->add(Role::None, s.next_tree());
    if (!n->add(Role::Pat, parse_pat_single(s))) return {};
  }
  return n;
}

}  // namespace vesk::syntax
