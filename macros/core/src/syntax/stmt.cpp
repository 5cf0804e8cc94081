// Statements and blocks.
//
// A statement is `;` alone, a `let`, an item (whatever `parse_item` reads: the tokens are
// looked at past the outer attributes to tell `const fn` from `const {}`, `unsafe fn` from
// `unsafe {}`, `async fn` from `async {}`, ...), or an expression read in statement
// position: a block-like expression there ends the statement without `;`, so `if x {} -1`
// is two statements. An expression statement that is one macro invocation is a StmtMacro.
#include "syntax/expr_parts.h"
#include "syntax/parse.h"

namespace vesk::syntax {

using host::Delimiter;
using host::Str;

namespace {

// The index past the outer attributes ahead.
size_t skip_outer_attrs(const ParseStream& s) {
  size_t n = 0;
  while (s.peek_punct("#", n) && s.peek_group(Delimiter::Bracket, n + 1)) n += 2;
  return n;
}

bool peek_item_word(const ParseStream& s, size_t n) {
  const host::TokenTree* t = s.peek_tree(n);
  if (!t || !t->is_ident() || t->raw) return false;
  const Str w = t->text;
  static constexpr Word kItemWords[] = {keyword::Fn,     keyword::Pub,    keyword::Struct,
                                        keyword::Enum,   keyword::Trait,  keyword::Type,
                                        keyword::Mod,    keyword::Use,    keyword::Static,
                                        keyword::Extern, keyword::Impl};
  for (const Word kw : kItemWords) {
    if (w == kw.text()) return true;
  }
  if (w == keyword::Const || w == keyword::Unsafe) return !s.peek_group(Delimiter::Brace, n + 1);
  if (w == keyword::Async) {
    return s.peek(keyword::Fn, n + 1) || s.peek(keyword::Unsafe, n + 1) ||
           s.peek(keyword::Extern, n + 1);
  }
  if (w == keyword::Union) {
    const host::TokenTree* name = s.peek_tree(n + 1);
    return name && name->is_ident() && (name->raw || !is_keyword(name->text));
  }
  if (w == keyword::Auto) return s.peek(keyword::Trait, n + 1);
  if (w == keyword::MacroRules) return s.peek_punct("!", n + 1);
  return false;
}

// Whether an item starts at `n`, also where a macro passed on an item (`$i:item`) or a
// visibility (`$v:vis`) in a none-delimited group.
bool peek_item_start(const ParseStream& s, size_t n) {
  const host::TokenTree* t = s.peek_tree(n);
  if (!t || !t->is_group(Delimiter::None)) return peek_item_word(s, n);
  const host::TokenStream ts = t->stream;
  const bool pub = !ts.empty() && ts[0].is_ident(keyword::Pub) &&
                   (ts.size() == 1 || (ts.size() == 2 && ts[1].is_group(Delimiter::Parenthesis)));
  if (ts.empty() || pub) return peek_item_word(s, n + 1);
  ParseStream inner(ts, t->close, s.context());
  return peek_item_word(inner, skip_outer_attrs(inner));
}

// Whether the last token of `n` is a `}` (of a block, a struct literal or a macro's braces).
bool ends_with_brace(const Node& n) {
  const Node* at = &n;
  while (at->kind != Kind::Group) {
    if (at->children.empty()) return false;
    const Child& last = at->children.back();
    if (last.is_token()) return last.token->is_group(Delimiter::Brace);
    at = last.node;
  }
  return at->delim == Delimiter::Brace;
}

// `&&` or `||` when `e` is a chain of one of them, else null.
const char* lazy_boolean_op(const Node& e) {
  if (e.kind != Kind::ExprBinary) return nullptr;
  const host::TokenTree* op = e.token(Role::Op);
  if (op && op->is_joint_punct('&')) return "&&";
  if (op && op->is_joint_punct('|')) return "||";
  return nullptr;
}

bool peek_single(const ParseStream& s, const char* op, const char* not1, const char* not2) {
  return s.peek_punct(op) && !s.peek_punct(not1) && !s.peek_punct(not2);
}

// StmtLocal: Attr* `let` Pat [`:` Type] [`=` Expr(Init) [`else` Block(Else)]] `;`.
Node* parse_local(ParseStream& s) {
  Node* n = s.make(Kind::StmtLocal);
  if (!parse_outer_attrs(s, *n)) return {};
  if (!s.expect(keyword::Let, *n)) return {};
  if (!n->add(Role::Pat, parse_pat_single(s))) return {};
  if (s.peek_punct("|") && !s.peek_punct("||")) {
    return s.fail("`let` bindings require top-level or-patterns in parentheses");
  }
  if (peek_single(s, ":", "::", "::")) {
    n->add(Role::None, s.next_tree());
    if (!n->add(Role::Type, parse_type(s))) return {};
  }
  if (peek_single(s, "=", "==", "=>")) {
    n->add(Role::None, s.next_tree());
    if (!n->add(Role::Init, parse_expr(s))) return {};
    if (s.peek(keyword::Else)) {
      // `let x = if a { b } else { c } else { .. }` would read two ways.
      const Node& init = *n->node(Role::Init);
      if (ends_with_brace(init)) {
        return s.fail_with(host::Error(
            s.arena(), "right curly brace `}` before `else` in a `let...else` statement not allowed",
            init.last_span()));
      }
      if (const char* op = lazy_boolean_op(init)) {
        return s.fail_with(host::Error(
            s.arena(),
            (host::Text(s.arena()) << "a `" << op
                                   << "` expression cannot be directly assigned in `let...else`")
                .str(),
            init.first_span()));
      }
      n->add(Role::Keyword, s.next_tree());
      if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
      if (!n->add(Role::Else, parse_block(s))) return {};
    }
  }
  if (!s.expect_punct(";", *n, Role::Semi)) return {};
  return n;
}

// StmtExpr or StmtMacro; `;` is required unless the expression is block-like or last.
Node* parse_expr_stmt(ParseStream& s) {
  Node* e = detail::parse_expr_with(s, detail::Restrictions{false, true, false, true});
  if (!e) return {};
  const bool ends_itself = detail::is_block_like(*e) || detail::is_braced_macro(*e);
  Node* n;
  if (e->kind == Kind::ExprMacro) {
    n = s.make(Kind::StmtMacro);
    n->children.take_back(e->children);
  } else {
    n = s.make(Kind::StmtExpr);
    n->add(Role::Expr, e);
  }
  if (s.peek_punct(";")) {
    n->add(Role::Semi, s.next_tree());
  } else if (!ends_itself && !s.is_empty()) {
    return s.fail("expected `;`");
  }
  return n;
}

}  // namespace

Node* parse_block(ParseStream& s) {
  NestingGuard guard(s);
  if (!guard) return {};
  if (!s.peek_group(Delimiter::Brace)) return s.fail("expected `{`");
  Delimited braces(s);
  if (!parse_inner_attrs(braces.inner, *braces.node)) return {};
  if (!parse_stmts(braces.inner, *braces.node)) return {};
  Node* block = s.make(Kind::Block);
  block->add(Role::Contents, braces.close());
  return block;
}

bool parse_stmts(ParseStream& s, Node& into) {
  while (!s.is_empty()) {
    if (!into.add(Role::Stmt, parse_stmt(s))) return {};
  }
  return true;
}

Node* parse_stmt(ParseStream& s) {
  if (s.peek_punct(";")) {
    Node* n = s.make(Kind::StmtEmpty);
    n->add(Role::Semi, s.next_tree());
    return n;
  }
  const size_t start = skip_outer_attrs(s);
  if (peek_item_start(s, start)) {
    Node* n = s.make(Kind::StmtItem);
    if (!n->add(Role::Item, parse_item(s))) return {};
    return n;
  }
  if (s.peek(keyword::Let, start)) return parse_local(s);
  return parse_expr_stmt(s);
}

}  // namespace vesk::syntax
