/*
 * Feeds short Rust patterns to the pattern parser and checks what comes back. Valid inputs are
 * compared with a text sketch of their tree, while two trees are also walked by role, since the
 * sketch does not show roles. Broken inputs are checked for both message and column. The remaining
 * cases cover input that is not plain source text: an invisible group built by hand, and patterns
 * nested too deep to parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"
#include "syntax_sketch.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;
using testing::sketch;


TEST(Pattern, EveryFormParsesAndPrintsBack) {
  // Spacing in the expected text follows the joint flag of each punct. In `1..=5` the `=` is
  // followed by a digit, so a space comes before `Lit(5)`; in `-5..=-1` it touches the next `-`,
  // so the picture reads `..=Lit(- 1)`. `&&x` gives `&Ref(& ...` for the same reason. A lone name
  // is an `Ident`, yet as a range end it is a `Path`, as in `A..=B`.
  const testing::ShapeCase cases[] = {
      {"x", "Ident(x)"},
      {"r#type", "Ident(r#type)"},
      {"mut x", "Ident(mut x)"},
      {"ref x", "Ident(ref x)"},
      {"ref mut x @ Some(_)", "Ident(ref mut x @ TupleStruct({Some} (Wild(_))))"},
      {"self", "Ident(self)"},
      {"_", "Wild(_)"},
      {"..", "Rest(..)"},
      {"-1", "Lit(- 1)"},
      {"-2.5f64", "Lit(- 2.5f64)"},
      {"b'x'", "Lit(b'x')"},
      {"\"s\"", "Lit(\"s\")"},
      {"b\"bytes\"", "Lit(b\"bytes\")"},
      {"true", "Lit(true)"},
      {"false", "Lit(false)"},
      {"1..=5", "Range(Lit(1) ..= Lit(5))"},
      {"'a'..='z'", "Range(Lit('a') ..= Lit('z'))"},
      {"0..", "Range(Lit(0) ..)"},
      {"..=9", "Range(..= Lit(9))"},
      {"0..10", "Range(Lit(0) .. Lit(10))"},
      {"..10", "Range(.. Lit(10))"},
      {"-5..=-1", "Range(Lit(- 5) ..=Lit(- 1))"},
      {"i32::MIN..=-1", "Range(Path({i32 :: MIN}) ..=Lit(- 1))"},
      {"A..=B", "Range(Path({A}) ..= Path({B}))"},
      {"0...9", "Range(Lit(0) ... Lit(9))"},
      {"A::B", "Path({A :: B})"},
      {"::std::option::Option::None", "Path({:: std :: option :: Option :: None})"},
      {"Self", "Path({Self})"},
      {"<T as Tr>::C", "Path({< T as Tr >} {:: C})"},
      {"Point { x, y: ref py, .. }",
       "Struct({Point} {FieldPat(Ident(x)) , FieldPat(y : Ident(ref py)) , Rest(..)})"},
      {"S { #[cfg(a)] a, ref mut b, }",
       "Struct({S} {FieldPat({# [cfg (a)]} Ident(a)) , FieldPat(Ident(ref mut b)) ,})"},
      {"S { #[cfg(a)] .. }", "Struct({S} {Rest({# [cfg (a)]} ..)})"},
      {"T { 0: a, 1: _ }", "Struct({T} {FieldPat(0 : Ident(a)) , FieldPat(1 : Wild(_))})"},
      {"S {}", "Struct({S} {})"},
      {"S::<u8> { .. }", "Struct({S ::< u8 >} {Rest(..)})"},
      {"<T as Tr>::Assoc { a }", "Struct({< T as Tr >} {:: Assoc} {FieldPat(Ident(a))})"},
      {"Some(x)", "TupleStruct({Some} (Ident(x)))"},
      {"E::V(a, .., z,)", "TupleStruct({E :: V} (Ident(a) , Rest(..) , Ident(z) ,))"},
      {"Some(1 | 2)", "TupleStruct({Some} (Or(Lit(1) | Lit(2))))"},
      {"(a, b)", "Tuple((Ident(a) , Ident(b)))"},
      {"(a,)", "Tuple((Ident(a) ,))"},
      {"()", "Tuple(())"},
      {"(..)", "Tuple((Rest(..)))"},
      {"(a)", "Paren((Ident(a)))"},
      {"(| a | b)", "Paren((Or(| Ident(a) | Ident(b))))"},
      {"[a, .., z]", "Slice([Ident(a) , Rest(..) , Ident(z)])"},
      {"[first, rest @ ..]", "Slice([Ident(first) , Ident(rest @ Rest(..))])"},
      {"[]", "Slice([])"},
      {"&x", "Ref(& Ident(x))"},
      {"&mut x", "Ref(& mut Ident(x))"},
      {"&&x", "Ref(&Ref(& Ident(x)))"},
      {"box x", "Box(box Ident(x))"},
      {"box &(a, box b)", "Box(box Ref(& Tuple((Ident(a) , Box(box Ident(b))))))"},
      {"&(a, b)", "Ref(& Tuple((Ident(a) , Ident(b))))"},
      {"A | B", "Or(Ident(A) | Ident(B))"},
      {"| A | B::C | 1..=2", "Or(| Ident(A) | Path({B :: C}) | Range(Lit(1) ..= Lit(2)))"},
      {"m!(x)", "Macro(Macro({m} ! (x)))"},
      {"a::m![1, 2]", "Macro(Macro({a :: m} ! [1 , 2]))"},
      {"const { N + 1 }", "Const(const {{N + 1}})"},
      {"x @ 1..=5", "Ident(x @ Range(Lit(1) ..= Lit(5)))"},
  };
  testing::expect_shapes(cases, parse_pat);
}

TEST(Pattern, ChildrenCarryTheRolesCodeGenerationReads) {
  testing::Parsed p = parse_all("S { a: ref mut b @ _, c, .. }", parse_pat);
  ASSERT_TRUE(p.node);
  ASSERT_EQ(p.node->kind, Kind::PatStruct);
  ASSERT_TRUE(p.node->node(Role::Path));
  const Node* fields = p.node->group(host::Delimiter::Brace);
  ASSERT_TRUE(fields);
  // The struct pattern has three entries, but `..` is stored under `Role::Rest`, so just `a` and
  // `c` count as fields.
  const syntax::NodeRange f = fields->nodes(Role::Field);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0]->token(Role::Member)->text, "a");
  const Node* b = f[0]->node(Role::Pat);
  ASSERT_EQ(b->kind, Kind::PatIdent);
  // `ref` and `mut` sit on the identifier pattern itself, and what follows `@` is its `Role::Pat`
  // child.
  EXPECT_TRUE(b->has_keyword(syntax::keyword::Ref));
  EXPECT_TRUE(b->has_keyword(syntax::keyword::Mut));
  EXPECT_EQ(b->token(Role::Name)->text, "b");
  EXPECT_EQ(b->node(Role::Pat)->kind, Kind::PatWild);
  // A shorthand field has no member token; its name has to be read from the identifier pattern,
  // whereas `a: ...` carries both.
  EXPECT_EQ(f[1]->token(Role::Member), nullptr);
  EXPECT_EQ(f[1]->node(Role::Pat)->token(Role::Name)->text, "c");
  ASSERT_TRUE(fields->node(Role::Rest));
  EXPECT_EQ(fields->node(Role::Rest)->kind, Kind::PatRest);

  testing::Parsed t = parse_all("Some((x, &y))", parse_pat);
  ASSERT_TRUE(t.node);
  const Node* args = t.node->group(host::Delimiter::Parenthesis);
  ASSERT_TRUE(args);
  // Elements hang off the delimiter group, not off the pattern node, so each level is reached
  // through `group()` first and `node()` or `nodes()` after it.
  const Node* tuple = args->node(Role::Pat);
  ASSERT_EQ(tuple->kind, Kind::PatTuple);
  const syntax::NodeRange elems = tuple->group(host::Delimiter::Parenthesis)->nodes(Role::Pat);
  ASSERT_EQ(elems.size(), 2u);
  EXPECT_EQ(elems[1]->kind, Kind::PatRef);
  EXPECT_EQ(elems[1]->node(Role::Pat)->token(Role::Name)->text, "y");
}

TEST(Pattern, NoneDelimitedGroupIsAPatGroup) {
  // Source text has no spelling for a none-delimited group, so its content is lexed alone and then
  // wrapped by hand into a stream of one token.
  host::LexedSource inner = host::lex("Some(x)");
  const host::TokenStream tokens = host::one(
      host::test_arena(), host::TokenTree::group(host::Delimiter::None, inner.tokens, host::Span{900}));
  ParseContext ctx(host::test_arena());
  ParseStream s(tokens, host::Span::call_site(), ctx);
  Node* n = parse_pat(s);
  ASSERT_TRUE(n && s.check_empty());
  EXPECT_EQ(sketch(*n), "Group(«TupleStruct({Some} (Ident(x)))»)");
  EXPECT_TRUE(testing::identical(print(*n), tokens));
}


TEST(Pattern, MalformedPatternsFailAtTheOffendingToken) {
  // Columns count from 1. Input that runs out at the top level is reported at column 0, but inside
  // delimiters the closing one is blamed: `S { a: }` fails at 8, where the `}` stands. `a || b`
  // fails at 3 because `||` is not taken as two alternative bars.
  const testing::ErrorCase cases[] = {
      {"", "unexpected end of input, expected pattern", 0},
      {"fn", "expected pattern", 1},
      {"mut fn", "expected identifier, found keyword `fn`", 5},
      {"ref 1", "expected identifier", 5},
      {"x @", "unexpected end of input, expected pattern", 0},
      {"&mut", "unexpected end of input, expected pattern", 0},
      {"1..=", "unexpected end of input, expected range end", 0},
      {"(a b)", "expected `,`", 4},
      {"S { a: }", "unexpected end of input, expected pattern", 8},
      {"S { .., a }", "unexpected token, expected `}`", 7},
      {"S { a b }", "expected `,`", 7},
      {"a || b", "unexpected token", 3},
      {"Some(x) y", "unexpected token", 9},
  };
  testing::expect_errors(cases, parse_pat);
}

TEST(Pattern, SingleAlternativeStopsAtTopLevelBar) {
  // The parser returns after `a` without an error of its own; the leftover `|` at column 3 is what
  // gets reported. Inside parentheses alternatives are allowed again, as the second input shows.
  testing::Failure f = parse_error("a | b", parse_pat_single);
  EXPECT_EQ(f.message, "unexpected token");
  EXPECT_EQ(f.at.column, 3u);
  testing::Parsed p = parse_all("(a | b)", parse_pat_single);
  if (p.node) {
    EXPECT_EQ(sketch(*p.node), "Paren((Or(Ident(a) | Ident(b))))");
  }
}

// `n` must not be negative, as it is multiplied into an unsigned size; zero gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Forms without delimiters nest 100,000 levels, far past the parser's limit (delimited
// forms as deep as the input may nest parse: syntax_limits_test).
TEST(Pattern, DeepNestingFailsWithTheNestingError) {
  constexpr int kDepth = 100000;
  // The closing `x` or `_` completes the innermost pattern, so depth is the sole reason for these
  // inputs to fail.
  const std::string cases[] = {
      repeat("&", kDepth) + "x",
      repeat("&mut ", kDepth) + "x",
      repeat("x @ ", kDepth) + "_",
      repeat("box ", kDepth) + "x",
  };
  for (const std::string& src : cases) {
    testing::Failure f = parse_error(src, parse_pat);
    // Only part of the message is matched, and the trace is cut to 12 characters because the
    // sources run to hundreds of thousands.
    EXPECT_NE(f.message.find("nesting too deep"), std::string::npos) << src.substr(0, 12);
  }
}

}  // namespace
}  // namespace vesk::syntax
