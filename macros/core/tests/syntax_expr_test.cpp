// Expression parser: precedence and associativity, every expression form, the struct
// literal restriction, tuple indices, where an expression ends, the shapes code generation
// reads, the visitor's reach, errors at the offending token, and deep input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse.h"
#include "syntax_expr_picture.h"
#include "syntax_fragment.h"
#include "syntax_test_util.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;
using testing::picture;

// One table row: a source expression and the exact picture text it must yield. The comparison is
// on whole strings, so spacing counts: `a <<= b` keeps `<<=` together because its puncts are
// joint, while `& mut` and `* const` are spaced.
struct PictureCase {
  const char* src;
  const char* picture;
};

// Parses each source whole with `fn` and compares pictures. A wrong picture is only recorded and
// the loop goes on, but a source without a tree ends the helper at the ASSERT, so the rows after
// it are not tried. That return leaves the helper alone, not the calling test.
void expect_pictures(const std::vector<PictureCase>& cases, const testing::ParseFn& fn) {
  for (const PictureCase& c : cases) {
    // Every row shares the same two checks below, so the trace is what tells which source a
    // failure belongs to.
    SCOPED_TRACE(c.src);
    testing::Parsed p = parse_all(c.src, fn);
    ASSERT_TRUE(p.node);
    EXPECT_EQ(picture(*p.node), c.picture);
  }
}

// Reads precedence off the «» marks. Operators of one level share a node, so `a << 1 + 2 >> 3` is
// one shift node of five parts with the addition as its middle operand. Casts differ: `-x as u32
// as u64` gives a node for each `as`, the first inside the second. Assignment nests to the right,
// as in `x = y = z`. An outer attribute belongs to the operand it precedes, so `#[cfg(x)] a + b`
// marks only `a`.
TEST(SyntaxExpr, PrecedenceAndAssociativity) {
  expect_pictures(
      {
          {"a + b * c", "«a + «b * c»»"},
          {"a - b + c - d", "«a - b + c - d»"},  // one level, left to right, one node
          {"a * b + c * d", "««a * b» + «c * d»»"},
          {"a / b % c * d", "«a / b % c * d»"},
          {"a || b && c || d", "«a || «b && c» || d»"},
          {"a == b && c < d", "««a == b» && «c < d»»"},
          {"a | b ^ c & d", "«a | «b ^ «c & d»»»"},
          {"a << 1 + 2 >> 3", "«a << «1 + 2» >> 3»"},
          {"a & b == c", "««a & b» == c»"},
          {"a + b < c * d", "««a + b» < «c * d»»"},
          {"-a * b", "««- a» * b»"},
          {"-a.b()", "«- «a . b ()»»"},
          {"!x?", "«! «x ?»»"},
          {"*a = b", "««* a» = b»"},
          {"x = y = z", "«x = «y = z»»"},
          {"a += b * c", "«a += «b * c»»"},
          {"a <<= b | c", "«a <<= «b | c»»"},
          {"a >>= 1", "«a >>= 1»"},
          {"a..b + 1", "«a .. «b + 1»»"},
          {"a || b..c && d", "««a || b» .. «c && d»»"},
          {"a = b..c", "«a = «b .. c»»"},
          {"a as u8 + b", "««a as u8» + b»"},
          {"-x as u32 as u64", "«««- x» as u32» as u64»"},
          {"&mut x as *const T", "««& mut x» as * const T»"},
          {"x as usize + 1", "««x as usize» + 1»"},  // `+` is the addition, not a bound
          {"x as &dyn A == y", "««x as & dyn A» == y»"},
          {"&&x", "«& «& x»»"},
          {"a && &b", "«a && «& b»»"},
          {"a < -b", "«a < «- b»»"},
          {"x == -1", "«x == «- 1»»"},
          {"a - -b", "«a - «- b»»"},
          {"(a + b) * c", "«(«a + b») * c»"},
          {"a || |x| x + 1", "«a || «| x | «x + 1»»»"},
          {"|| a = b", "«|| «a = b»»"},
          {"return a || b", "«return «a || b»»"},
          {"#[cfg(x)] a + b", "««# [cfg (…)] a» + b»"},
          {"#[a] -x as u8", "««# [a] - x» as u8»"},
          {"&mut #[a] x.f() + - #[b] - #[c] y",
           "««& mut «# [a] x . f ()»» + «- «# [b] - «# [c] y»»»»"},
      },
      parse_expr);
}

// Covers each form by its picture. A node with a single child gets no marks of its own, which is
// why `(a,)`, `[]`, `break` and `_` stand bare, while `S { .. }` has a path and a braced group and
// is wrapped. A macro call is one part as well, and its arguments stay an unparsed group, shown as
// `(…)`, `[…]` or `{…}`.
TEST(SyntaxExpr, Forms) {
  expect_pictures(
      {
          {"..a", "«.. a»"},
          {"a..", "«a ..»"},
          {"..", "«..»"},
          {"a..=b", "«a ..= b»"},
          {"..=b", "«..= b»"},
          {"x == ..y || z", "«x == «.. «y || z»»»"},  // a range operand takes all after it
          {"x.. ..y", "«x .. «.. y»»"},
          {"&..x + 1", "«& «.. «x + 1»»»"},
          {"if return S {} {}", "«if «return «S {}»» {}»"},  // the operand has no restriction
          {"v.await(x)", "««v . await» (x)»"},
          {"break != x", "«break != x»"},  // `!=` begins no operand of `break`
          {"match x { _ => m!{} = y ..= z }", "«match x {_ => «m ! {…} = «y ..= z»»}»"},
          {"&raw const x", "«& raw const x»"},
          {"&raw mut *p", "«& raw mut «* p»»"},
          {"&raw", "«& raw»"},  // a local named `raw`
          {"x?.y.await", "«««x ?» . y» . await»"},
          {"f(a, b)(c)[d]", "«««f (a , b)» (c)» [d]»"},
          {"x.f::<T>(1).g", "««x . f :: < T > (1)» . g»"},
          {"<T as Tr>::f(x)", "««< T as Tr > :: f» (x)»"},
          {"Vec::<u8>::new()", "«Vec :: < u8 > :: new ()»"},
          {"::std::mem::swap(a, b)", "«:: std :: mem :: swap (a , b)»"},
          {"r#match.r#type", "«r#match . r#type»"},
          {"move |x: u8| -> u8 { x }", "«move | x : u8 | -> u8 {x}»"},
          {"async move |x| x.await", "«async move | x | «x . await»»"},
          {"|#[a] (a, b), _| a", "«| # [a] (a , b) , _ | a»"},
          {"| | 1", "«| | 1»"},
          {"break", "break"},
          {"break 'a x + 1", "«break ' a «x + 1»»"},
          {"continue 'a", "«continue ' a»"},
          {"yield x", "«yield x»"},
          {"become f(x)", "«become «f (x)»»"},
          {"(a,)", "(a ,)"},
          {"()", "()"},
          {"(a, b,)", "(a , b ,)"},
          {"[a, b]", "[a , b]"},
          {"[0; n + 1]", "[0 ; «n + 1»]"},
          {"[]", "[]"},
          {"S { a, b: 1, ..base }", "«S {a , b : 1 , .. base}»"},
          {"S { 0: x, 1: y, }", "«S {0 : x , 1 : y ,}»"},
          {"S { .. }", "«S {..}»"},
          {"<S as T>::A { x }", "«< S as T > :: A {x}»"},
          {"m!(a, b) + 1", "«m ! (…) + 1»"},
          {"vec![1; n]", "vec ! […]"},
          {"try!(a.b()) + 1", "«try ! (…) + 1»"},  // the macro of 2015-edition crates
          {"_", "_"},
          {"true && false", "«true && false»"},
          {"'a: { 1 }", "«' a : {1}»"},
          {"unsafe { x } + 1", "««unsafe {x}» + 1»"},
          {"async { x }", "«async {x}»"},
          {"const { 1 }", "«const {1}»"},
          {"if a {} else if b {} else {}", "«if a {} else «if b {} else {}»»"},
          {"match x { A | B if c => 1, C => {} D => d }",
           "«match x {A | B if c => 1 , C => {} D => d}»"},
          {"match x { | A => 1, }", "«match x {| A => 1 ,}»"},
          {"match x { Some(y) if let Ok(z) = y => z, _ => {}, }",
           "«match x {Some (y) if «let Ok (z) = y» => z , _ => {} ,}»"},
          {"match x { #![a] #[b] _ => return, }", "«match x {#! [a] # [b] _ => return ,}»"},
          {"if let Some(x) = a && let Some(y) = b && x == y {}",
           "«if ««let Some (x) = a» && «let Some (y) = b» && «x == y»» {}»"},
          {"while let Some(x) = it.next() {}", "«while «let Some (x) = «it . next ()»» {}»"},
          {"for (i, x) in v.iter().enumerate() {}",
           "«for (i , x) in ««v . iter ()» . enumerate ()» {}»"},
          {"'outer: for x in 0..n { continue 'outer; }",
           "«' outer : for x in «0 .. n» {«continue ' outer» ;}»"},
          {"'a: loop { break 'a 1; }", "«' a : loop {«break ' a 1» ;}»"},
          {"for i in 0.. {}", "«for i in «0 ..» {}»"},
      },
      parse_expr);
}

// The condition of `if` / `while`, the scrutinee of `match` and the iterator of `for` take
// no struct literal unless it is parenthesised; everywhere else struct literals stand.
TEST(SyntaxExpr, StructLiteralRestriction) {
  // With the restriction on, `S` ends as a path and the `{}` after it becomes the body: `if x == S
  // {}` has the condition `x == S`. Parentheses, call arguments and brackets lift the restriction
  // for what they enclose, and so do match arms and block bodies. The last row has no restriction,
  // so both sides of `==` are literals.
  expect_pictures(
      {
          {"if x == S {}", "«if «x == S» {}»"},
          {"while S {}", "«while S {}»"},
          {"match S {}", "«match S {}»"},
          {"for x in S {}", "«for x in S {}»"},
          {"if x == S::MAX {}", "«if «x == S :: MAX» {}»"},
          {"if (S { a }) == s {}", "«if «(«S {a}») == s» {}»"},
          {"if f(S { a }) {}", "«if «f («S {a}»)» {}»"},
          {"if [S { a }] == s {}", "«if «[«S {a}»] == s» {}»"},
          {"match (S { a }) { _ => {} }", "«match («S {a}») {_ => {}}»"},
          {"match x { _ => S { a } }", "«match x {_ => «S {a}»}»"},
          {"if x { S { a } } else { S { b } }", "«if x {«S {a}»} else {«S {b}»}»"},
          {"S { a } == S { b }", "««S {a}» == «S {b}»»"},
      },
      parse_expr);

  // The restricted entry point reads `S` as a complete path and leaves the braces over. The error
  // therefore falls on the `{` in column 3, not on the name.
  testing::Failure f = parse_error("S { a }", parse_expr_no_struct);
  EXPECT_EQ(f.message, "unexpected token");
  EXPECT_EQ(f.at.column, 3u);
}

// `x.0.1` arrives as one float literal `0.1`: two ExprField nodes, the literal kept whole.
TEST(SyntaxExpr, TupleIndices) {
  // The lexer delivers `x`, `.` and `0.1`, so two field accesses must share one literal. The inner
  // node holds all three tokens, and the outer one adds a level without a token of its own.
  testing::Parsed p = parse_all("x.0.1", parse_expr);
  ASSERT_TRUE(p.node);
  ASSERT_EQ(p.node->kind, Kind::ExprField);
  // The sole child is the inner field access. Code that reads the member of such an outer node
  // finds no token there and has to look one level down.
  ASSERT_EQ(p.node->children.size(), 1u);
  const Node* inner = p.node->node(Role::Expr);
  ASSERT_TRUE(inner && inner->kind == Kind::ExprField);
  ASSERT_TRUE(inner->token(Role::Member));
  // The literal is not split into `0` and `1`, so printing the tree gives back the same single
  // token.
  EXPECT_EQ(inner->token(Role::Member)->text, "0.1");
  EXPECT_EQ(inner->node(Role::Expr)->kind, Kind::ExprPath);

  // Two spellings side by side. `x.0.1.2` lexes as `x . 0.1 . 2`, giving three accesses from two
  // literals, while the space in `t.0 .1` keeps `0` and `1` apart, so each access there has its
  // own token.
  testing::Parsed q = parse_all("x.0.1.2 + t.0 .1", parse_expr);
  ASSERT_TRUE(q.node);
  // Only two levels of marks show around `x . 0.1` inside the sum, though there are three
  // accesses: the middle node has one child, and a node of one part is not wrapped.
  EXPECT_EQ(picture(*q.node), "«««x . 0.1» . 2» + ««t . 0» . 1»»");
  const Node* three = q.node->node(Role::Lhs);
  ASSERT_TRUE(three && three->kind == Kind::ExprField);
  EXPECT_EQ(three->token(Role::Member)->text, "2");
  const Node* pair = three->node(Role::Expr);
  // The middle access is the one without its own token, just as at the top of `x.0.1`, but now it
  // sits below an ordinary access to `2`.
  ASSERT_TRUE(pair && pair->kind == Kind::ExprField && pair->children.size() == 1u);

  // `x.0. 1` arrives as the float literal `0.` and the integer `1`.
  testing::Parsed r = parse_all("x.0. 1", parse_expr);
  // The second dot is already part of the literal `0.`, so the outer access owns the index `1` but
  // no dot, and the inner one keeps `0.` unchanged.
  ASSERT_TRUE(r.node);
  ASSERT_EQ(r.node->kind, Kind::ExprField);
  EXPECT_EQ(r.node->token(Role::Member)->text, "1");
  EXPECT_EQ(r.node->node(Role::Expr)->token(Role::Member)->text, "0.");
  // After a literal that ends in a dot, only a tuple index may follow. A name is refused at its
  // own position: `y` is the sixth character.
  testing::Failure dangling = parse_error("x.0. y", parse_expr);
  EXPECT_EQ(dangling.message, "expected tuple index");
  EXPECT_EQ(dangling.at.column, 6u);

  // An exponent or a suffix disqualifies the literal as an index. The error points at the start of
  // the whole literal, column 3, even for `x.0.1f32`, where the suffix comes four characters
  // later.
  for (const char* bad : {"x.1e3", "x.0u8", "x.0.1f32"}) {
    SCOPED_TRACE(bad);
    testing::Failure f = parse_error(bad, parse_expr);
    EXPECT_EQ(f.message, "expected identifier or tuple index");
    EXPECT_EQ(f.at.column, 3u);
  }
}

// An expression read from a list stops before a `,` at its own level and leaves it.
TEST(SyntaxExpr, EndsBeforeCommaAtItsLevel) {
  // Each picture covers only the first expression of its source. Commas inside a group belong to
  // that expression, as in `f(a, b), c`. The rows `x.., z` and `return, z` check that an optional
  // operand counts as absent when a comma comes next, instead of being demanded.
  const PictureCase cases[] = {
      {"a, b", "a"},
      {"f(a, b), c", "«f (a , b)»"},
      {"[a, b], c", "[a , b]"},
      {"S { a: 1, b }, c", "«S {a : 1 , b}»"},
      {"|x| x + 1, c", "«| x | «x + 1»»"},
      {"match x { _ => 1 }, c", "«match x {_ => 1}»"},
      {"a = b, c", "«a = b»"},
      {"x..y, z", "«x .. y»"},
      {"x.., z", "«x ..»"},
      {"return, z", "return"},
  };
  // The stream is set up by hand because tokens are meant to be left over here, and the stream
  // itself has to be inspected after the parse.
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.src);
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    Node* e = parse_expr(s);
    EXPECT_EQ(picture(*e), c.picture);
    // The comma must still be the next token, so that a list parser calling `parse_expr` can take
    // it as its separator.
    EXPECT_TRUE(s.peek_punct(","));
  }
}

// The shapes that code generation reads: async blocks, calls, paths, parentheses, method
// calls, fields, closures, casts, macros.
TEST(SyntaxExpr, ShapesReadByCodeGeneration) {
  // Walks the tree by role, as its readers do. The call keeps its callee under `Func` and a
  // parenthesised group under `Args`, and the group in turn holds the argument expressions, so an
  // argument is two steps below the call.
  testing::Parsed call = parse_all("Box::pin(#[a] async move { x })", parse_expr);
  ASSERT_TRUE(call.node);
  ASSERT_EQ(call.node->kind, Kind::ExprCall);
  ASSERT_EQ(call.node->node(Role::Func)->kind, Kind::ExprPath);
  EXPECT_TRUE(call.node->node(Role::Func)->node(Role::Path));
  const Node* args = call.node->node(Role::Args);
  ASSERT_TRUE(args && args->kind == Kind::Group && args->delim == host::Delimiter::Parenthesis);
  ASSERT_EQ(args->nodes(Role::Expr).size(), 1u);
  const Node* async_block = args->nodes(Role::Expr)[0];
  EXPECT_EQ(async_block->kind, Kind::ExprAsync);
  EXPECT_EQ(async_block->nodes(Role::Attr).size(), 1u);
  // The attribute is a child of the async node itself and comes before the keywords. No wrapper
  // node stands between the argument list and `ExprAsync`, so a check on the argument's kind still
  // works when attributes are present.
  EXPECT_EQ(async_block->children[0].role, Role::Attr);
  EXPECT_TRUE(async_block->has_keyword(syntax::keyword::Async) && async_block->has_keyword(syntax::keyword::Move));
  ASSERT_TRUE(async_block->node(Role::Block));
  EXPECT_EQ(async_block->node(Role::Block)->kind, Kind::Block);

  // Extra parentheses are kept as an `ExprParen` holding a group. Code that looks for an async
  // block must step through both to reach it, since the argument's own kind is not `ExprAsync`.
  testing::Parsed paren = parse_all("Box::pin((async {}))", parse_expr);
  ASSERT_TRUE(paren.node);
  const Node* arg = paren.node->node(Role::Args)->nodes(Role::Expr)[0];
  EXPECT_EQ(arg->kind, Kind::ExprParen);
  EXPECT_EQ(arg->group(host::Delimiter::Parenthesis)->node(Role::Expr)->kind, Kind::ExprAsync);

  testing::Parsed method = parse_all("self.f::<u8>(a, b)", parse_expr);
  ASSERT_TRUE(method.node);
  ASSERT_EQ(method.node->kind, Kind::ExprMethodCall);
  EXPECT_EQ(method.node->node(Role::Expr)->kind, Kind::ExprPath);
  EXPECT_EQ(method.node->token(Role::Name)->text, "f");
  // `Args` means something else here than on a plain call: on a method call it is the generic
  // argument list `::<u8>`. The value arguments are reached through the parenthesised group
  // instead.
  EXPECT_EQ(method.node->node(Role::Args)->kind, Kind::GenericArgs);
  EXPECT_EQ(method.node->group(host::Delimiter::Parenthesis)->nodes(Role::Expr).size(), 2u);

  testing::Parsed field = parse_all("a.b", parse_expr);
  ASSERT_TRUE(field.node);
  EXPECT_EQ(field.node->token(Role::Member)->text, "b");

  // Both parameters get a `ClosureParam` node, typed or not, so the presence of a `Type` child is
  // what tells `a` from `b: u8`. The body sits under `Expr`, and the braces make it an
  // `ExprBlock`.
  testing::Parsed closure = parse_all("async move |a, b: u8| -> u8 { a }", parse_expr);
  ASSERT_TRUE(closure.node);
  ASSERT_EQ(closure.node->kind, Kind::ExprClosure);
  const syntax::NodeRange params = closure.node->nodes(Role::Param);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]->kind, Kind::ClosureParam);
  EXPECT_EQ(params[0]->node(Role::Pat)->kind, Kind::PatIdent);
  EXPECT_FALSE(params[0]->node(Role::Type));
  EXPECT_EQ(params[1]->node(Role::Type)->kind, Kind::TypePath);
  EXPECT_EQ(closure.node->node(Role::Ret)->kind, Kind::ReturnType);
  EXPECT_EQ(closure.node->node(Role::Expr)->kind, Kind::ExprBlock);

  // A cast keeps its operand under `Lhs`, as a binary expression does, not under `Expr` as field
  // and method accesses do. The target `Self` is an ordinary type path.
  testing::Parsed cast = parse_all("x as Self", parse_expr);
  ASSERT_TRUE(cast.node);
  EXPECT_EQ(cast.node->node(Role::Lhs)->kind, Kind::ExprPath);
  EXPECT_EQ(cast.node->node(Role::Type)->kind, Kind::TypePath);
  EXPECT_TRUE(cast.node->has_keyword(syntax::keyword::As));

  // The expression node only wraps a `Macro` node, which has the path and the arguments. The
  // arguments are a single group token under `Tokens`, so `self.len()` is not an expression in
  // this tree.
  testing::Parsed mac = parse_all("format!(\"{}\", self.len())", parse_expr);
  ASSERT_TRUE(mac.node);
  ASSERT_EQ(mac.node->kind, Kind::ExprMacro);
  // A child is either a node or a token, and its node pointer is null for a token, so the pointer
  // is tested before its kind is read.
  const Node* m = mac.node->children[0].node;
  ASSERT_TRUE(m && m->kind == Kind::Macro);
  EXPECT_TRUE(m->node(Role::Path));
  ASSERT_TRUE(m->token(Role::Tokens));
  EXPECT_TRUE(m->token(Role::Tokens)->is_group(host::Delimiter::Parenthesis));
}

// The visitor reaches identifiers and types nested in expressions (path segments, method
// and field names, cast targets, generic arguments, closure parameter types) but not the
// tokens of a macro invocation; keywords are never offered as identifiers.
TEST(SyntaxExpr, VisitorReachesIdentsAndTypes) {
  // Records what the visitor offers, in the order it is offered. The callbacks take references to
  // pointers, which lets a visitor replace what it is shown, but this one only reads.
  struct Collect : VisitorMut {
    std::vector<std::string> idents, types;
    void visit_ident(const host::TokenTree*& t) override { idents.push_back(host::str(t->text)); }
    void visit_type(Node*& ty) override {
      types.push_back(host::to_source(print(*ty)));
      // This override stands in for the default handling of a type, so it has to descend by
      // itself. Without the walk, the names inside types (`Self`, `T` and `P`) would be missing
      // from `idents`.
      walk(*ty);
    }
  };
  testing::Parsed p = parse_all(
      "self.len() + x.a as Self + a::f::<T>() + (move |p: P| p)(q) + m!(hidden) + S { k: v }.k",
      parse_expr);
  ASSERT_TRUE(p.node);
  Collect c;
  c.walk(*p.node);
  // The names come in source order and repeat as often as they occur: `k` is there once as the
  // field of the literal and once as the member read from it. `self` and `Self` count as
  // identifiers, `as` and `move` do not. The macro's own name `m` is offered, but `hidden` is not.
  EXPECT_EQ(c.idents, (std::vector<std::string>{"self", "len", "x", "a", "Self", "a", "f", "T",
                                                "p", "P", "p", "q", "m", "S", "k", "v", "k"}));
  EXPECT_EQ(c.types, (std::vector<std::string>{"Self", "T", "P"}));
}

// Checks that a label is accepted in its wrapped form wherever the bare one may stand, and that
// the wrapping survives in the tree.
TEST(SyntaxExpr, LabelsFromMacroFragments) {
  // A `$l:lifetime` arrives in an invisible group, as a label and after `break`.
  struct Case {
    const char* src;
    // Top-level token positions, the end excluded. A lifetime is two tokens, the quote and the
    // name, so in `break 'a` the label is {1, 3}.
    std::pair<size_t, size_t> fragment;
    Kind kind;
  };
  const Case cases[] = {
      {"'a: loop {}", {0, 2}, Kind::ExprLoop},
      {"break 'a", {1, 3}, Kind::ExprBreak},
      {"continue 'a", {1, 3}, Kind::ExprContinue},
  };
  for (const Case& c : cases) {
    // The label becomes one none-delimited group, so `'a: loop {}` reaches the parser as four
    // tokens: the group, `:`, `loop` and the braces.
    host::TokenStream tokens = testing::wrap_fragments(host::lex_tokens(c.src), {c.fragment});
    ParseContext ctx(host::test_arena());
    ParseStream s(tokens, host::Span::call_site(), ctx);
    Node* e = parse_expr(s);
    s.check_empty();
    EXPECT_EQ(e->kind, c.kind) << c.src;
    // The comparison is with the wrapped stream, not with the source as lexed, so a parser that
    // dropped the invisible group would fail here. Tokens left unread would also show up as a
    // difference.
    EXPECT_TRUE(testing::identical(print(*e), tokens)) << c.src;
  }
}

// Pins both the message and the place. A parser that accepts too little often still fails on such
// input, only later or with a vaguer message, and the column catches that.
TEST(SyntaxExpr, ErrorsAtTheOffendingToken) {
  // Columns count from 1, and 0 marks an error at the end of the whole input, where no token is
  // left to point at. At the end of a group the closing delimiter serves instead: `f(a +)` reports
  // column 6, its `)`. Both `||` rows with `let` point at the `let`, whichever side of the
  // operator it is on. A second comparison is reported at its operator, so `a == b == c` gives 8.
  const testing::ErrorCase cases[] = {
      {"a +", "unexpected end of input, expected expression", 0},
      {"a == b == c", "comparison operators cannot be chained", 8},
      {"a < b > c", "comparison operators cannot be chained", 7},
      {"(a b)", "expected `,`", 4},
      {"f(a,,)", "expected expression", 5},
      {"f(a +)", "unexpected end of input, expected expression", 6},
      {"x.", "unexpected end of input, expected identifier", 0},
      {"x.match", "expected identifier, found keyword `match`", 3},
      {"x.await()", "incorrect use of `await`", 8},
      {"&x as &dyn A + Send", "ambiguous `+` in a type", 14},
      {"if x {} else", "unexpected end of input, expected `{`", 0},
      {"if x", "unexpected end of input, expected `{`", 0},
      {"if x y", "expected `{`", 6},
      {"match x { a => b c => d }", "expected `,`", 18},
      {"match x { a b }", "expected `=>`", 13},
      {"S { a: }", "unexpected end of input, expected expression", 8},
      {"S { 0 }", "unexpected end of input, expected `:`", 7},
      {"S { ..a, b }", "unexpected token, expected `}`", 8},
      {"|a b| a", "expected `,` or `|`", 4},
      {"|| -> u8 1", "expected `{`", 10},
      {"'a: x", "expected one of: `loop`, `while`, `for`, `{`", 5},
      {"for x y {}", "expected `in`", 7},
      {"else", "expected expression", 1},
      {"try { x }", "expected expression", 1},
      {"a..=", "unexpected end of input, inclusive range with no end", 0},
      {"a..=_", "inclusive range with no end", 5},
      {"return _", "unexpected token", 8},  // `_` begins no optional operand
      {"...x", "expected expression", 1},
      {"x.f::<T>", "unexpected end of input, expected `(`", 0},
      {"[a; b; c]", "unexpected token, expected `]`", 6},
      {"if let x", "unexpected end of input, expected `=`", 0},
      // `let` stands only in a condition, alone or in its top-level `&&` chain
      {"let x = y", "expected expression, found `let` statement", 1},
      {"x = let y = z", "expected expression, found `let` statement", 5},
      {"if (let x = y) {}", "expected expression, found `let` statement", 5},
      {"if !let x = y {}", "expected expression, found `let` statement", 5},
      {"if a == let x = y {}", "expected expression, found `let` statement", 9},
      {"while let a = b = c {}", "expected expression, found `let` statement", 7},
      {"if a || let x = y {}", "`||` operators are not supported in let chain conditions", 9},
      {"if let a = b || c {}", "`||` operators are not supported in let chain conditions", 4},
      {"match x { _ if a && (b || let c = d) => 1 }", "expected expression, found `let` statement",
       27},
      {"match x { _ => m!{} _ => 1 }", "expected `,`", 21},
      {"a<-b", "unexpected token", 2},  // the obsolete `<-` is no `<` and `-`
      {"a..b = c", "unexpected token", 6},  // a range is no place to assign to
      {"..a = b", "unexpected token", 5},
      {"a..b..c", "unexpected token", 5},
      {"continue as u8", "expected a label, found an identifier", 10},
      {"return x as u8.0", "cast cannot be followed by a field access", 15},
      {"|| x as T.f()", "cast cannot be followed by a method call", 10},
      {"(x as u8)? + y as u8?", "cast cannot be followed by `?`", 21},
      {"- #[a] ..x", "attributes are not allowed on range expressions starting with `..`", 3},
  };
  testing::expect_errors(cases, parse_expr);
}

// --- deep and long input -----------------------------------------------------------------

std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  // The result's length is known up front, so the long inputs below are built without repeated
  // reallocation.
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The two refusals a deep input may meet: the fixed limit on nesting, and the guard on the stack
// that remains. Which of them strikes first depends on how much stack a level takes, so the tests
// below compare with both.
const std::string kTooDeep = testing::too_deep_message();
const std::string kTooMuchStack = testing::too_much_stack_message();

// Reduces a parse to one string: "ok", the parser's error message, or "round trip differs" when
// the printed tree does not match the input tokens. A test can then compare outcomes without
// telling the kinds of failure apart.
std::string parse_message(const std::string& src, const testing::ParseFn& fn) {
  host::LexedSource lexed = host::lex(src);
  ParseContext ctx(host::test_arena());
  ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
  Node* n = fn(s);
  // The check for leftover tokens runs only when a node came back. Either way the message is taken
  // from the context, which is where the error is stored.
  if (!n || !s.check_empty()) return host::str(ctx.error.message());
  host::TokenStream printed = print(*n);
  return testing::identical(printed, lexed.tokens) ? "ok" : "round trip differs";
}

// Flat chains of 100,000 operators (10,000 of alternating levels) parse, by a loop, into one
// node per level; nesting that deep fails cleanly with the nesting error.
TEST(SyntaxExpr, LongChainsParseAndDeepNestingFailsCleanly) {
  // Each repetition of ` && b || c` adds an operand to the one `||` node and a small `&&` node
  // beneath it. With 10,000 repetitions the tree has 10,001 operands side by side and stays two
  // operators deep, so length alone must not trigger the nesting limit.
  const size_t n = 100000;
  EXPECT_EQ(parse_message("1" + repeat(" + 1", n), parse_expr), "ok");
  EXPECT_EQ(parse_message("a" + repeat(" && b || c", n / 10), parse_expr), "ok");
  EXPECT_EQ(parse_message("x" + repeat(" * y + z", n / 10), parse_expr), "ok");

  // 100,000 nested groups never reach the parser: the lexer refuses them (token trees that
  // deep could not even be destroyed without exhausting the stack) ...
  for (const std::string& src : {repeat("(", n) + "x" + repeat(")", n),
                                 repeat("1 + (", n) + "1" + repeat(")", n),
                                 repeat("{", n) + repeat("}", n)}) {
    // The exception comes from lexing itself, so these sources never become a token stream.
    EXPECT_THROW(host::lex(src), host::LexError);
  }
  // ... and at the deepest the lexer accepts, groups of one level each are within the depth
  // limit (the input's own, 4,096 delimiters, comes first) and parse unless the stack
  // runs out first (in the sanitizers' builds), and the rest the parser refuses cleanly.
  const size_t deepest = host::kMaxLexNesting - 1;
  // Only success or the stack message will do here. The nesting message would mean that the depth
  // limit had become tighter than the lexer's, and that input the lexer accepts is refused for
  // depth alone.
  for (const std::string& src : {repeat("(", deepest) + "x" + repeat(")", deepest),
                                 repeat("[", deepest) + repeat("]", deepest),
                                 repeat("1 + (", deepest) + "1" + repeat(")", deepest)}) {
    const std::string message = parse_message(src, parse_expr);
    EXPECT_TRUE(message == "ok" || message == kTooMuchStack) << message;
  }
  // Sources that nest delimiters are held to what the lexer accepts, as otherwise they would fail
  // there and not in the parser. Prefix and postfix chains nest no delimiters, since the `()`
  // pairs of `.f()` stand side by side, so they can use the full 100,000.
  const size_t groups = host::kMaxLexNesting - 1;
  // Each source must build a tree deeper than the limit. Postfix chains count too, because each
  // step wraps the one before: 100,000 times `.0.1` makes 200,000 field accesses. In the last row
  // each of the 70 calls is followed by 70 fields, 71 levels each, so about 4,970 levels come from
  // only 70 nested delimiters.
  const std::vector<std::string> deep = {
      repeat("-", n) + "x",
      repeat("&", n) + "x",
      "x" + repeat(".f()", n),
      "x" + repeat("?", n),
      "x" + repeat(" as T", n),
      "x" + repeat(".0.1", n),
      repeat("{", groups) + repeat("}", groups),
      repeat("|x| ", n) + "x",
      repeat("x = ", n) + "x",
      repeat("return ", n),
      repeat("if x { ", groups) + repeat("}", groups),
      repeat("f(", groups) + repeat(")", groups),
      // Calls nested in the arguments of long postfix chains: each chain's length counts
      // for everything nested in it, so the tree stays as shallow as the limit says.
      repeat("x.f(", 70) + "x" + repeat(")" + repeat(".g", 70), 70),
  };
  for (const std::string& src : deep) {
    // Some sources run to hundreds of thousands of characters, so only the start is put in the
    // trace. That is enough to tell the rows apart.
    SCOPED_TRACE(src.substr(0, 40));
    // Refused by one limit or the other: the stack runs out first where a level costs
    // much of it (closures, and every level in the sanitizers' builds).
    const std::string message = parse_message(src, parse_expr);
    // Here "ok" is a failure, unlike for the plain groups above: a tree this deep must be refused,
    // and through an ordinary error message.
    EXPECT_TRUE(message == kTooDeep || message == kTooMuchStack) << message;
  }
}

}  // namespace
}  // namespace vesk::syntax
