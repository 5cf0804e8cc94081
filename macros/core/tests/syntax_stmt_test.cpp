// Statement and block parser: where statements end, `let` with its parts, items among
// statements, macro statements, blocks with inner attributes, errors, deep nesting.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "syntax/parse.h"
#include "testing/kind_name.h"
#include "syntax_expr_picture.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;
using testing::picture;

// Parses a bare statement list, without braces, into a `Block` node made here, and gives null when
// `parse_stmts` fails. The statements are direct children of that node, unlike the result of
// `parse_block`, which keeps them inside a brace group. Helpers that call `nodes(Role::Stmt)` on
// the root depend on this.
Node* parse_body(ParseStream& s) {
  Node* n = s.make(Kind::Block);
  return parse_stmts(s, *n) ? n : nullptr;
}

// Each statement as `Kind picture`, where the picture shows the expression grouping.
std::vector<std::string> statements(const Node& body) {
  // A statement's own `;` is part of its picture, so `x; y` gives `StmtExpr x ;` and `StmtExpr y`.
  // Comparing the whole vector therefore checks the number of statements, their order and which of
  // them own a semicolon.
  std::vector<std::string> out;
  for (const Node* st : body.nodes(Role::Stmt)) {
    out.push_back(std::string(kind_name(st->kind)) + " " + picture(*st));
  }
  return out;
}

struct StmtCase {
  const char* src;
  std::vector<std::string> stmts;
};

// Must return void, since `ASSERT_TRUE` leaves the function with a plain return. A source that
// does not parse ends the remaining cases of this call, while a wrong picture is recorded and the
// loop goes on.
void expect_statements(const std::vector<StmtCase>& cases) {
  for (const StmtCase& c : cases) {
    SCOPED_TRACE(c.src);
    testing::Parsed p = parse_all(c.src, parse_body);
    ASSERT_TRUE(p.node);
    EXPECT_EQ(statements(*p.node), c.stmts);
  }
}

// A block-like expression at the start of a statement ends it without `;`, unless `.` or
// `?` continues it; any other expression needs `;` unless it is the last.
TEST(SyntaxStmt, Termination) {
  // `{ 1 } - 1` is two statements, a block and a negated literal, because the block has already
  // ended the first. In `unsafe { f() }.g() + 1;` the `.` turns the block into an operand, after
  // which the binary `+` is accepted too and one statement results. In `if break {} {}` the first
  // braces are the body of the `if`, not a value for `break`, and the second pair stands alone.
  // Each stray `;` becomes a `StmtEmpty` of its own.
  expect_statements({
      {"if x {} -1", {"StmtExpr «if x {}»", "StmtExpr «- 1»"}},
      {"if x {} else {} (a)", {"StmtExpr «if x {} else {}»", "StmtExpr (a)"}},
      {"{ 1 } - 1", {"StmtExpr {1}", "StmtExpr «- 1»"}},
      {"loop {} *x = 1;", {"StmtExpr «loop {}»", "StmtExpr ««* x» = 1» ;"}},
      {"while a {} [b]", {"StmtExpr «while a {}»", "StmtExpr [b]"}},
      {"for x in y {} &z", {"StmtExpr «for x in y {}»", "StmtExpr «& z»"}},
      {"unsafe {} const {} 'a: {} x", {"StmtExpr «unsafe {}»", "StmtExpr «const {}»",
                                        "StmtExpr «' a : {}»", "StmtExpr x"}},
      {"match x {}.foo(); y", {"StmtExpr ««match x {}» . foo ()» ;", "StmtExpr y"}},
      {"match x {} .await?", {"StmtExpr «««match x {}» . await» ?»"}},
      {"unsafe { f() }.g() + 1;", {"StmtExpr «««unsafe {«f ()»}» . g ()» + 1» ;"}},
      {"if x {};", {"StmtExpr «if x {}» ;"}},
      {"if break {} {}", {"StmtExpr «if break {}»", "StmtExpr {}"}},
      // a block-like operand under a prefix operator or ending a range takes no call or
      // index either; operands of binary operators do
      {"-{ 1 }.f() as u8 + x;", {"StmtExpr «««- «{1} . f ()»» as u8» + x» ;"}},
      {"x + if a { b } else { c }[0];", {"StmtExpr «x + ««if a {b} else {c}» [0]»» ;"}},
      {"async {} .await; async {}",
       {"StmtExpr ««async {}» . await» ;", "StmtExpr «async {}»"}},
      {"x; y", {"StmtExpr x ;", "StmtExpr y"}},
      {"a = if c { 1 } else { 2 };", {"StmtExpr «a = «if c {1} else {2}»» ;"}},
      {";;", {"StmtEmpty ;", "StmtEmpty ;"}},
      {"f(); ; g()", {"StmtExpr «f ()» ;", "StmtEmpty ;", "StmtExpr «g ()»"}},
      {"_ = f(); (a, b) = (b, a); [a, .., b] = arr; S { x, .. } = s;",
       {"StmtExpr «_ = «f ()»» ;", "StmtExpr «(a , b) = (b , a)» ;",
        "StmtExpr «[a , «..» , b] = arr» ;", "StmtExpr ««S {x , ..}» = s» ;"}},
      {"#[cfg(a)] { x } #[allow(b)] y", {"StmtExpr «# [cfg (…)] {x}»",
                                        "StmtExpr «# [allow (…)] y»"}},
  });
}

// A statement that is one macro invocation is a StmtMacro, braces or not; a braced one ends
// itself like a block; an operator or `.` after it makes an expression statement.
TEST(SyntaxStmt, MacroStatements) {
  // What follows the macro's delimiters decides the kind. `m!{} -1` splits in two because braces
  // end the statement, while `vec![1] == x` is a single expression statement. Without braces a `;`
  // is needed unless the macro comes last, as `m![y]` does. `try` is accepted as a macro name
  // although it is a keyword.
  expect_statements({
      {"m!{} -1", {"StmtMacro m ! {…}", "StmtExpr «- 1»"}},
      {"m!(x); m![y]", {"StmtMacro m ! (…) ;", "StmtMacro m ! […]"}},
      {"m! {}; x", {"StmtMacro m ! {…} ;", "StmtExpr x"}},
      {"m!(x).y;", {"StmtExpr «m ! (…) . y» ;"}},
      {"m!{}.y", {"StmtExpr «m ! {…} . y»"}},
      {"vec![1] == x", {"StmtExpr «vec ! […] == x»"}},
      {"#[a] a::m!{}", {"StmtMacro # [a] a :: m ! {…}"}},
      {"try!(x); try!(y)", {"StmtMacro try ! (…) ;", "StmtMacro try ! (…)"}},
  });

  testing::Parsed p = parse_all("#[a] m!(x);", parse_body);
  ASSERT_TRUE(p.node);
  const Node* st = p.node->nodes(Role::Stmt)[0];
  ASSERT_EQ(st->kind, Kind::StmtMacro);
  // The three children are the attribute, the macro and the `;`. The attribute belongs to the
  // statement rather than to the macro node.
  ASSERT_EQ(st->children.size(), 3u);
  EXPECT_EQ(st->children[0].role, Role::Attr);
  ASSERT_TRUE(st->children[1].node);
  EXPECT_EQ(st->children[1].node->kind, Kind::Macro);
  EXPECT_EQ(st->children[1].role, Role::None);
  // The macro has `Role::None`, so code that looks for `Role::Expr` finds nothing here; a macro
  // statement has to be recognised by its kind.
  EXPECT_FALSE(st->node(Role::Expr));
  EXPECT_TRUE(st->children[2].token->is_punct(';'));
}

TEST(SyntaxStmt, LetStatements) {
  // The three flags say whether the tree must have a child under `Role::Type`, `Role::Init` and
  // `Role::Else`. A false flag is checked as well: the child must then be absent.
  struct LetCase {
    const char* src;
    Kind pat;
    bool type, init, diverges;
  };
  // The parentheses in `(S { a })` and `(a || b)` matter: without them the same initializers
  // before `else` are rejected, as the error test below shows. Likewise `(A | B)` parses as a
  // `PatParen`, while a bare `A | B` after `let` is an error.
  const LetCase cases[] = {
      {"let x;", Kind::PatIdent, false, false, false},
      {"let mut x: u8;", Kind::PatIdent, true, false, false},
      {"let x: Vec<u8> = Vec::new();", Kind::PatIdent, true, true, false},
      {"let (a, b) = t;", Kind::PatTuple, false, true, false},
      {"let (A | B) = x;", Kind::PatParen, false, true, false},
      {"let x = (S { a }) else { return };", Kind::PatIdent, false, true, true},
      {"let x = (a || b) else { return };", Kind::PatIdent, false, true, true},
      {"let Some(x) = y else { return };", Kind::PatTupleStruct, false, true, true},
      {"let Ok(x): Result<u8, E> = y else { panic!() };", Kind::PatTupleStruct, true, true, true},
      {"#[allow(unused)] let _ = f();", Kind::PatWild, false, true, false},
  };
  for (const LetCase& c : cases) {
    SCOPED_TRACE(c.src);
    testing::Parsed p = parse_all(c.src, parse_stmt);
    ASSERT_TRUE(p.node);
    ASSERT_EQ(p.node->kind, Kind::StmtLocal);
    EXPECT_TRUE(p.node->has_keyword(syntax::keyword::Let));
    ASSERT_TRUE(p.node->node(Role::Pat));
    EXPECT_EQ(p.node->node(Role::Pat)->kind, c.pat);
    EXPECT_EQ(p.node->node(Role::Type) != nullptr, c.type);
    EXPECT_EQ(p.node->node(Role::Init) != nullptr, c.init);
    EXPECT_EQ(p.node->node(Role::Else) != nullptr, c.diverges);
    if (c.diverges) {
      EXPECT_EQ(p.node->node(Role::Else)->kind, Kind::Block);
    }
    // The `;` is the statement's last child in every case, also after the block of a `let...else`.
    EXPECT_TRUE(p.node->children.back().token->is_punct(';'));
  }
}

// Items among statements: the tokens after the attributes decide between an item and an
// expression (`const fn` / `const {}`, `unsafe fn` / `unsafe {}`, `async fn` / `async {}`,
// `union U` / `union::f()`).
TEST(SyntaxStmt, ItemsAmongStatements) {
  struct ItemCase {
    const char* src;
    std::vector<Kind> kinds;  // the item's kind for StmtItem, else the statement's kind
  };
  // `async {}` is followed by `;` here because, unlike `unsafe {}` or `const {}`, it does not end
  // a statement by itself. `union` is an item keyword only when a name follows; before `::` or at
  // the end of the input it is an ordinary path. `macro_rules! m {...}` becomes an item, whereas
  // the invocation `m! {}` stays a macro statement.
  const ItemCase cases[] = {
      {"fn f() {} struct S; enum E {} use a::b; mod m {} trait T {} impl S {} type A = u8;",
       {Kind::ItemFn, Kind::ItemStruct, Kind::ItemEnum, Kind::ItemUse, Kind::ItemMod,
        Kind::ItemTrait, Kind::ItemImpl, Kind::ItemType}},
      {"const fn f() {} const N: u8 = 1; const _: () = (); const {}",
       {Kind::ItemFn, Kind::ItemConst, Kind::ItemConst, Kind::StmtExpr}},
      {"unsafe fn f() {} unsafe impl S for T {} unsafe {}",
       {Kind::ItemFn, Kind::ItemImpl, Kind::StmtExpr}},
      {"async fn f() {} async unsafe fn g() {} async {}; async move {}",
       {Kind::ItemFn, Kind::ItemFn, Kind::StmtExpr, Kind::StmtExpr}},
      {"static X: u8 = 1; extern \"C\" {} extern crate alloc; extern \"C\" fn f() {}",
       {Kind::ItemStatic, Kind::ItemForeignMod, Kind::ItemExternCrate, Kind::ItemFn}},
      {"macro_rules! m { () => {} } m! {}", {Kind::ItemMacro, Kind::StmtMacro}},
      {"union U { a: u8 } union::f(); union", {Kind::ItemUnion, Kind::StmtExpr, Kind::StmtExpr}},
      {"#[cfg(x)] fn f() {} #[inline] pub(crate) fn g() {} #[a] x",
       {Kind::ItemFn, Kind::ItemFn, Kind::StmtExpr}},
      {"#[derive(Debug)] struct S { a: u8 } let s = S { a: 1 };",
       {Kind::ItemStruct, Kind::StmtLocal}},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.src);
    testing::Parsed p = parse_all(c.src, parse_body);
    ASSERT_TRUE(p.node);
    std::vector<Kind> kinds;
    for (const Node* st : p.node->nodes(Role::Stmt)) {
      // A `StmtItem` is only a wrapper, so the kind of the item inside is recorded instead;
      // otherwise all items would look alike.
      kinds.push_back(st->kind == Kind::StmtItem ? st->node(Role::Item)->kind : st->kind);
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

// A macro passes an item (`$i:item`) or a visibility (`$v:vis`) on in a none-delimited group.
TEST(SyntaxStmt, ItemsInNoneDelimitedGroups) {
  auto none_group = [](host::TokenStream inside) {
    return host::TokenTree::group(host::Delimiter::None, std::move(inside), host::Span{});
  };
  host::LexedSource item = host::lex("#[a] fn g() {}");
  host::LexedSource vis = host::lex("pub(crate)");
  host::LexedSource rest = host::lex("struct S; x");
  host::LexedSource expr = host::lex("a + b");
  // The stream built here reads: group of `#[a] fn g() {}`, group of `pub(crate)`, `struct S; x`,
  // `;`, group of `a + b`. The visibility group must join the struct after it, which leaves four
  // statements out of these pieces.
  host::TokenBuilder body(host::test_arena());
  body.push(none_group(item.tokens));
  body.push(none_group(vis.tokens));
  for (const host::TokenTree& t : rest.tokens) body.push(t);
  // Ends the expression `x`. Without it the group that follows would stand directly behind an
  // unfinished expression statement.
  body.push(host::TokenTree::punct(';', host::Spacing::Alone, host::Span{}));
  body.push(none_group(expr.tokens));

  ParseContext ctx(host::test_arena());
  ParseStream s(body, host::Span::call_site(), ctx);
  Node* n = parse_body(s);
  s.check_empty();
  const syntax::NodeRange stmts = n->nodes(Role::Stmt);
  ASSERT_EQ(stmts.size(), 4u);
  EXPECT_EQ(stmts[0]->kind, Kind::StmtItem);
  EXPECT_EQ(stmts[1]->kind, Kind::StmtItem);
  EXPECT_EQ(stmts[1]->node(Role::Item)->kind, Kind::ItemStruct);
  EXPECT_EQ(stmts[2]->kind, Kind::StmtExpr);
  ASSERT_EQ(stmts[3]->kind, Kind::StmtExpr);
  // The group survives as an `ExprGroup` node around `a + b` instead of being dissolved into its
  // content.
  EXPECT_EQ(stmts[3]->node(Role::Expr)->kind, Kind::ExprGroup);
  EXPECT_TRUE(host::same_tokens(print(*n), body));
}

TEST(SyntaxStmt, BlockHoldsInnerAttributesThenStatements) {
  testing::Parsed p = parse_all("{ #![allow(x)] #![deny(y)] let a = 1; a }", parse_block);
  ASSERT_TRUE(p.node);
  ASSERT_EQ(p.node->kind, Kind::Block);
  // The block node has one child, the brace group; attributes and statements are children of that
  // group, in source order, and are told apart by role.
  ASSERT_EQ(p.node->children.size(), 1u);
  const Node* g = p.node->group(host::Delimiter::Brace);
  ASSERT_TRUE(g);
  std::vector<Role> roles;
  for (const Child& c : g->children) roles.push_back(c.role);
  EXPECT_EQ(roles, (std::vector<Role>{Role::Attr, Role::Attr, Role::Stmt, Role::Stmt}));
  EXPECT_EQ(g->nodes(Role::Stmt)[1]->kind, Kind::StmtExpr);

  testing::Failure f = parse_error("x", parse_block);
  EXPECT_EQ(f.message, "expected `{`");
}

TEST(SyntaxStmt, ErrorsAtTheOffendingToken) {
  // The column is not always where parsing stopped. For `let x = a || b else` it is 9, the start
  // of the initializer, and for `let s = S { a } else` it is 15, the closing brace. In `-{ 1
  // }(x);` the parenthesis at 7 is not taken as a call, so a `;` is expected there. Column 0 again
  // means that the input ran out at the top level, while `{ let }` points at its closing brace.
  const testing::ErrorCase cases[] = {
      {"a b", "expected `;`", 3},
      {"f() g()", "expected `;`", 5},
      {"m!(x) y", "expected `;`", 7},
      {"async {} x", "expected `;`", 10},
      {"let x = 1 2;", "expected `;`", 11},
      {"let x = 1", "unexpected end of input, expected `;`", 0},
      {"let = 1;", "expected pattern", 5},
      {"let A | B = x;", "`let` bindings require top-level or-patterns in parentheses", 7},
      {"let x = if a { b } else { c } else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed", 29},
      {"let x = a || b else { return };",
       "a `||` expression cannot be directly assigned in `let...else`", 9},
      {"let x = a && b else { return };",
       "a `&&` expression cannot be directly assigned in `let...else`", 9},
      {"let s = S { a } else { return };",
       "right curly brace `}` before `else` in a `let...else` statement not allowed", 15},
      {"let x: = 1;", "expected type", 8},
      {"let Some(x) = y else return;", "expected `{`", 22},
      {"if x {} else y", "expected `{`", 14},
      {"{ let }", "unexpected end of input, expected pattern", 7},
      {"{ a b }", "expected `;`", 5},
      {"-{ 1 }(x);", "expected `;`", 7},
      {"..{ 1 }(x);", "expected `;`", 8},
      {"x..{ 1 } / 2;", "expected `;`", 10},
      {"const fn", "unexpected end of input, expected identifier", 0},
  };
  testing::expect_errors(cases, parse_body);
}

std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Reduces a parse to one string: `ok`, the parser's error message, or `round trip differs` when
// the printed tree is not the lexed input. Callers can thus compare outcomes without holding a
// tree.
std::string parse_message(const std::string& src) {
  host::LexedSource lexed = host::lex(src);
  ParseContext ctx(host::test_arena());
  ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
  Node* n = parse_body(s);
  // The order matters: `check_empty` runs only after a parse that gave a node and no error, so a
  // complaint about leftover tokens cannot take the place of the first error. The message is read
  // from the context afterwards, which covers both sources of failure.
  if (!n || ctx.error || !s.check_empty()) return host::str(ctx.error.message());
  return testing::identical(print(*n), lexed.tokens) ? "ok" : "round trip differs";
}

// 20,000 statements in a row parse (bench-parse times far longer bodies); blocks, loops and
// functions nested as deep as the lexer allows take two levels each and fail with the
// nesting error, nested `match`es one each and parse.
TEST(SyntaxStmt, LongBodiesParseAndDeepNestingFailsCleanly) {
  // Each copy holds a `let` and an `if` without `;`, so the body has 40,000 statements, all at the
  // same level.
  EXPECT_EQ(parse_message(repeat("let x = a.b(c)?; if x { y } ", 20000)), "ok");
  // One below the lexer's own limit, so that the input gets through lexing and the outcome is
  // decided by the parser.
  const size_t n = host::kMaxLexNesting - 1;
  const std::string too_deep = testing::too_deep_message();
  for (const std::string& src : {repeat("{ ", n) + repeat("} ", n),
                                 repeat("loop { ", n) + repeat("} ", n),
                                 repeat("let x = { ", n) + repeat("}; ", n),
                                 repeat("fn f() { ", n) + repeat("} ", n)}) {
    SCOPED_TRACE(src.substr(0, 30));
    const std::string message = parse_message(src);
    // Two limits guard the recursion, nesting count and stack use, and either may be the one that
    // stops the parse.
    EXPECT_TRUE(message == too_deep || message == testing::too_much_stack_message()) << message;
  }
  // Each arm's value is the next `match`, and the innermost value is `x`, so the text is valid at
  // any depth.
  const std::string matches = repeat("match x { _ => ", n) + "x " + repeat("} ", n);
  const std::string message = parse_message(matches);
  // A nesting error is not accepted here: the parse must succeed or stop for lack of stack.
  EXPECT_TRUE(message == "ok" || message.find("MiB of stack") != std::string::npos) << message;
}

// Random token sequences (balanced groups of keywords, operators and atoms) either parse and
// print back to the very tokens, or fail with a parse error that leaves the nesting count
// where it was; nothing else may happen.
TEST(SyntaxStmt, RandomTokenSequencesParseOrFailCleanly) {
  const std::vector<std::string> vocab = {
      "x", "S", "1", "0.1", "\"s\"", "true", "_", "self", "::", ":", ";", ",", ".", "..", "..=",
      "=", "==", "=>", "->", "+", "-", "*", "&", "&&", "|", "||", "!", "?", "<", ">", "+=", "#",
      "'a", "as", "if", "else", "match", "loop", "while", "for", "in", "let", "fn", "struct",
      "const", "unsafe", "async", "move", "return", "break", "mut", "raw", "await", "(", ")",
      "[", "]", "{", "}"};
  // The fixed seed makes each run try the same sequences. The engine's output is set by the
  // standard, and taking it modulo a size avoids the library distributions, whose results may
  // differ between implementations.
  std::mt19937 rng(20261221);
  size_t parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string src;
    // A stack of the closing delimiters still owed, innermost last.
    std::vector<char> open;
    for (size_t n = rng() % 24 + 1; n > 0; --n) {
      std::string w = vocab[rng() % vocab.size()];
      if (w == "(" || w == "[" || w == "{") {
        open.push_back(w == "(" ? ')' : w == "[" ? ']' : '}');
      } else if (w == ")" || w == "]" || w == "}") {
        // A drawn closer serves only as a request to close something. With nothing open it is
        // dropped, so a round may have fewer words than were drawn; otherwise it is replaced by
        // the closer that fits. Drawing `(`, `x`, `]`, `{` gives `( x ) { }` once the loop below
        // has closed the rest.
        if (open.empty()) continue;
        w = std::string(1, open.back());
        open.pop_back();
      }
      // The space keeps neighbouring words apart, so that two drawn `.` do not lex as `..`.
      src += w + " ";
    }
    for (; !open.empty(); open.pop_back()) src += std::string(1, open.back()) + " ";
    SCOPED_TRACE(src);
    host::LexedSource lexed = host::lex(src);
    ParseContext ctx(host::test_arena());
    ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
    Node* body = parse_body(s);
    if (!body || !s.check_empty()) {
      // A failure without a recorded error would leave the user with no diagnostic. The depth must
      // be back at 0 because each level entered has to be left on the error paths as well.
      ASSERT_TRUE(ctx.error);
      ASSERT_EQ(ctx.depth, 0);
      continue;
    }
    ASSERT_TRUE(testing::identical(print(*body), lexed.tokens));
    // Accepted trees also serve as input for `clone` and `equal`: a copy that loses a child would
    // show up here.
    ASSERT_TRUE(equal(*clone(*body), *body));
    ++parsed;
  }
  EXPECT_GT(parsed, 100u);  // the sequences reach the parser's accepting paths too
}

}  // namespace
}  // namespace vesk::syntax
