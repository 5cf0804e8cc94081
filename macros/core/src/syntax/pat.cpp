// Patterns.
//
// `parse_pat` reads alternatives separated by `|` (with an optional leading `|`);
// `parse_pat_single` reads one alternative. Every recursion passes through
// `parse_pat_single`, which holds the nesting guard.
#include <string>

#include "syntax/peek.h"
#include "syntax/parse.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

namespace {

NodePtr parse_pat_no_range(ParseStream& s);

// A `|` that separates alternatives: not the first half of `||` or `|=`.
bool peek_or_bar(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_punct('|')) return false;
  return !s.peek_punct("||") && !s.peek_punct("|=");
}

// Identifiers that begin a path rather than naming a binding.
bool is_path_keyword(const TokenTree& t) {
  return !t.raw && (t.text == "Self" || t.text == "super" || t.text == "crate" || t.text == "self");
}

// An identifier that may be a binding name or the first segment of a path.
bool is_plain_ident(const TokenTree& t) {
  return t.is_ident() && (t.raw || (t.text != "_" && !is_keyword(t.text)));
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
NodePtr parse_lit_pat(ParseStream& s) {
  NodePtr n = make_node(Kind::PatLit);
  if (s.peek_punct("-")) s.expect_punct("-", *n, Role::Op);
  n->add(Role::Lit, s.next_tree());
  return n;
}

// PatPath: [QSelf] Path, in expression style (generic arguments after `::`).
NodePtr parse_path_pat(ParseStream& s) {
  NodePtr n = make_node(Kind::PatPath);
  if (s.peek_punct("<")) n->add(Role::QSelf, parse_qself(s));
  n->add(Role::Path, parse_path(s, PathStyle::Expr));
  return n;
}

// The end of a range: a literal, a negative literal or a path.
NodePtr parse_range_end(ParseStream& s) {
  if (s.peek_literal() || peek_negative_literal(s)) return parse_lit_pat(s);
  if (peek_pat_path_start(s)) return parse_path_pat(s);
  throw s.error("expected range end");
}

// PatRange: [Pat (Lhs)] `..=` | `...` | `..` (Op) [Pat (Rhs)]. Only `..` may stand without
// an end (`a..`); `..=b` and `..b` have no start.
NodePtr finish_range(ParseStream& s, NodePtr lhs, const char* op) {
  NodePtr n = make_node(Kind::PatRange);
  if (lhs) n->add(Role::Lhs, std::move(lhs));
  s.expect_punct(op, *n, Role::Op);
  if (std::string(op) != ".." || peek_range_end(s)) n->add(Role::Rhs, parse_range_end(s));
  return n;
}

NodePtr maybe_range(ParseStream& s, NodePtr lhs, bool allow_range) {
  if (!allow_range) return lhs;
  const char* op = peek_range_op(s);
  return op ? finish_range(s, std::move(lhs), op) : std::move(lhs);
}

// Fills `group` (a Group node) with comma-separated patterns read from `inner`; returns
// whether a comma was read.
bool parse_pat_list(ParseStream& inner, Node& group) {
  bool comma = false;
  while (!inner.is_empty()) {
    group.add(Role::Pat, parse_pat(inner));
    if (inner.is_empty()) break;
    inner.expect_punct(",", group);
    comma = true;
  }
  return comma;
}

// A delimited group of patterns: enters it, fills a Group node, and reports leftovers.
NodePtr parse_pat_group(ParseStream& s, bool* comma = nullptr) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  const bool c = parse_pat_list(inner, *g);
  if (comma) *comma = c;
  s.leave(inner, t->delimiter);
  return g;
}

// `(p)` is PatParen; `()`, `(p,)`, `(p, q)` and `(..)` are PatTuple.
NodePtr parse_paren_pat(ParseStream& s) {
  bool comma = false;
  NodePtr g = parse_pat_group(s, &comma);
  const bool paren = !comma && g->children.size() == 1 && g->children[0].node &&
                     g->children[0].node->kind != Kind::PatRest;
  NodePtr n = make_node(paren ? Kind::PatParen : Kind::PatTuple);
  n->add(Role::None, std::move(g));
  return n;
}

// PatGroup: a none-delimited Group holding one pattern (what a macro's `$p` expands to).
NodePtr parse_none_group_pat(ParseStream& s) {
  NodePtr g =
      s.parse_group([](ParseStream& inner, Node& g) { g.add(Role::Pat, parse_pat(inner)); });
  NodePtr n = make_node(Kind::PatGroup);
  n->add(Role::None, std::move(g));
  return n;
}

// PatIdent: [`ref`] [`mut`] Name [`@` Pat]. The shorthand of a field pattern has no `@`.
NodePtr parse_ident_pat(ParseStream& s, bool allow_at) {
  NodePtr n = make_node(Kind::PatIdent);
  if (s.peek_ident("ref")) n->add(Role::Keyword, s.next_tree());
  if (s.peek_ident("mut")) n->add(Role::Keyword, s.next_tree());
  if (s.peek_ident("self")) {
    n->add(Role::Name, s.next_tree());
  } else {
    n->add(Role::Name, s.expect_ident());
  }
  if (allow_at && s.peek_punct("@")) {
    s.expect_punct("@", *n);
    n->add(Role::Pat, parse_pat_single(s));
  }
  return n;
}

// PatRef: `&` [`mut`] Pat. Each `&` of `&&` is a reference pattern of its own.
NodePtr parse_ref_pat(ParseStream& s) {
  NodePtr n = make_node(Kind::PatRef);
  n->add(Role::None, s.next_tree());
  if (s.peek_ident("mut")) n->add(Role::Keyword, s.next_tree());
  n->add(Role::Pat, parse_pat_no_range(s));
  return n;
}

// Macro: Path `!` Group (Tokens, kept raw).
NodePtr finish_macro(ParseStream& s, NodePtr path) {
  NodePtr m = make_node(Kind::Macro);
  m->add(Role::Path, std::move(path));
  s.expect_punct("!", *m);
  m->add(Role::Tokens, s.next_tree());
  return m;
}

// FieldPat: Attr* (Member `:` Pat | PatIdent shorthand); `..` becomes PatRest (Rest), which
// takes the attributes read before it.
NodePtr parse_field_pat(ParseStream& s) {
  NodePtr n = make_node(Kind::FieldPat);
  parse_outer_attrs(s, *n);
  if (s.peek_punct("..") && !s.peek_punct("..=") && !s.peek_punct("...")) {
    NodePtr rest = make_node(Kind::PatRest);
    rest->children = std::move(n->children);
    s.expect_punct("..", *rest, Role::None);
    return rest;
  }
  const TokenTree* t = s.peek_tree();
  const bool member = t && (t->is_ident() || t->is_literal()) && s.peek_punct(":", 1) &&
                      !s.peek_punct("::", 1);
  if (member) {
    if (t->is_literal()) {
      n->add(Role::Member, s.next_tree());
    } else {
      n->add(Role::Member, s.expect_ident());
    }
    s.expect_punct(":", *n);
    n->add(Role::Pat, parse_pat(s));
  } else {
    n->add(Role::Pat, parse_ident_pat(s, /*allow_at=*/false));
  }
  return n;
}

// The brace Group of a struct pattern: FieldPat (Field), `,`, PatRest (Rest).
NodePtr parse_struct_fields(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  while (!inner.is_empty()) {
    NodePtr f = parse_field_pat(inner);
    const bool rest = f->kind == Kind::PatRest;
    g->add(rest ? Role::Rest : Role::Field, std::move(f));
    if (inner.is_empty()) break;
    if (rest) break;  // nothing may follow `..`; the leftover is reported below
    inner.expect_punct(",", *g);
  }
  s.leave(inner, t->delimiter);
  return g;
}

// A pattern that starts with a path: path, tuple struct, struct, macro or range.
NodePtr parse_path_based(ParseStream& s, bool allow_range) {
  NodePtr qself;
  if (s.peek_punct("<")) qself = parse_qself(s);
  NodePtr path = parse_path(s, PathStyle::Expr);
  if (!qself && peek_macro_bang(s)) {
    NodePtr n = make_node(Kind::PatMacro);
    n->add(Role::None, finish_macro(s, std::move(path)));
    return n;
  }
  const bool tuple = s.peek_group(Delimiter::Parenthesis);
  const bool brace = s.peek_group(Delimiter::Brace);
  NodePtr n = make_node(tuple ? Kind::PatTupleStruct : brace ? Kind::PatStruct : Kind::PatPath);
  if (qself) n->add(Role::QSelf, std::move(qself));
  n->add(Role::Path, std::move(path));
  if (tuple) {
    n->add(Role::None, parse_pat_group(s));
    return n;
  }
  if (brace) {
    n->add(Role::None, parse_struct_fields(s));
    return n;
  }
  return maybe_range(s, std::move(n), allow_range);
}

// One alternative; ranges are allowed unless the pattern is the operand of `&`.
NodePtr parse_single(ParseStream& s, bool allow_range) {
  NestingGuard guard(s);
  const TokenTree* t = s.peek_tree();
  if (!t) throw s.error("expected pattern");

  if (t->is_group(Delimiter::None)) return maybe_range(s, parse_none_group_pat(s), allow_range);
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren_pat(s);
  if (t->is_group(Delimiter::Bracket)) {
    NodePtr n = make_node(Kind::PatSlice);
    n->add(Role::None, parse_pat_group(s));
    return n;
  }
  if (t->is_literal() || peek_negative_literal(s)) {
    return maybe_range(s, parse_lit_pat(s), allow_range);
  }
  if (t->is_punct('&')) return parse_ref_pat(s);
  if (const char* op = peek_range_op(s)) {
    ParseStream after = s.fork();
    after.skip(std::string(op).size());
    if (std::string(op) == ".." && !(allow_range && peek_range_end(after))) {
      NodePtr n = make_node(Kind::PatRest);
      s.expect_punct("..", *n, Role::None);
      return n;
    }
    if (allow_range && std::string(op) != "...") return finish_range(s, nullptr, op);
    throw s.error("expected pattern");
  }
  if (t->is_ident()) {
    if (t->is_ident("_")) {
      NodePtr n = make_node(Kind::PatWild);
      n->add(Role::Keyword, s.next_tree());
      return n;
    }
    if (t->is_ident("true") || t->is_ident("false")) {
      NodePtr n = make_node(Kind::PatLit);
      n->add(Role::Lit, s.next_tree());
      return n;
    }
    if (t->is_ident("ref") || t->is_ident("mut")) return parse_ident_pat(s, true);
    if (t->is_ident("const") && s.peek_group(Delimiter::Brace, 1)) {
      NodePtr n = make_node(Kind::PatConst);
      n->add(Role::Keyword, s.next_tree());
      n->add(Role::Block, parse_block(s));
      return n;
    }
    if (is_plain_ident(*t) || t->is_ident("self")) {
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
  throw s.error("expected pattern");
}

NodePtr parse_pat_no_range(ParseStream& s) { return parse_single(s, /*allow_range=*/false); }

}  // namespace

NodePtr parse_pat_single(ParseStream& s) { return parse_single(s, /*allow_range=*/true); }

// PatOr: [`|`] Pat (`|` Pat)*; without any `|` the single pattern itself.
NodePtr parse_pat(ParseStream& s) {
  NodePtr n = make_node(Kind::PatOr);
  if (peek_or_bar(s)) n->add(Role::None, s.next_tree());
  NodePtr first = parse_pat_single(s);
  if (n->children.empty() && !peek_or_bar(s)) return first;
  n->add(Role::Pat, std::move(first));
  while (peek_or_bar(s)) {
    n->add(Role::None, s.next_tree());
    n->add(Role::Pat, parse_pat_single(s));
  }
  return n;
}

}  // namespace vesk::syntax
