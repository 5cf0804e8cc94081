// Printing into generated code: a macro's fragments arrive in invisible groups, which the
// compiler would not take as grouping once the core hands them back; expression fragments
// come out in parentheses with the group's spans, everything else as written.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "testing/lexer.h"
#include "syntax/node.h"
#include "syntax/parse.h"
#include "syntax_fragment.h"
#include "syntax_sketch.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using host::Delimiter;
using host::TokenStream;
using host::TokenTree;

using Ranges = std::initializer_list<std::pair<size_t, size_t>>;

Node* expr_of(ParseStream& s) { return parse_expr(s); }
Node* type_of(ParseStream& s) { return parse_type(s); }
Node* item_fn_of(ParseStream& s) { return parse_item_fn(s); }
Node* stmt_of(ParseStream& s) { return parse_stmt(s); }

struct Parsed {
  host::TokenStream tokens;
  Node* node;
};

// `src` lexed, the top-level token ranges wrapped as fragments (nested ranges: wrap again),
// parsed with `fn`.
Parsed parse_wrapped(const char* src, std::initializer_list<Ranges> wraps,
                     const testing::ParseFn& fn) {
  Parsed p{host::lex_tokens(src), nullptr};
  for (const Ranges& ranges : wraps) p.tokens = testing::wrap_fragments(p.tokens, ranges);
  ParseContext ctx(host::test_arena());
  ParseStream s(p.tokens, host::Span::call_site(), ctx);
  p.node = fn(s);
  if (!p.node || !s.check_empty()) {
    p.node = nullptr;
    ADD_FAILURE() << src << ": " << ctx.error.message();
  }
  return p;
}

struct Case {
  const char* src;
  std::initializer_list<Ranges> wraps;  // fragments, as top-level token ranges
  testing::ParseFn fn;
  const char* regrouped;  // the regrouped print; « » marks an invisible group left as it is
};

TEST(Regroup, ExpressionFragmentsComeOutInParenthesesAndTheRestAsWritten) {
  const Case cases[] = {
      // `$e * 2`, `-$e`, `$e.pow(2)`, `$e as u8`, `$e?`, `&$e`, `!$e`, `$a == $b`, `$e..`
      {"1 + 2 * 2", {{{0, 3}}}, expr_of, "(1 + 2) * 2"},
      {"- 1 + 2", {{{1, 4}}}, expr_of, "- (1 + 2)"},
      {"a + b . pow(2)", {{{0, 3}}}, expr_of, "(a + b) . pow (2)"},
      {"a << 9 as u8", {{{0, 4}}}, expr_of, "(a << 9) as u8"},
      {"* r ?", {{{0, 2}}}, expr_of, "(* r) ?"},
      {"& a == b", {{{1, 5}}}, expr_of, "& (a == b)"},
      {"! a == b", {{{1, 5}}}, expr_of, "! (a == b)"},
      {"a || b == c", {{{0, 4}}, {{3, 4}}}, expr_of, "(a || b) == (c)"},
      {"0 .. 3 ..", {{{0, 4}}}, expr_of, "(0 .. 3) .."},
      {"|| - 1 + 2", {{{3, 6}}}, expr_of, "|| - (1 + 2)"},
      {"match S { a : 1 } { _ => 0 }", {{{1, 3}}}, expr_of, "match (S {a : 1}) {_ => 0}"},
      // Through two macros: wrapped twice, one pair of parentheses.
      {"1 + 2 * 2", {{{0, 3}}, {{0, 1}}}, expr_of, "(1 + 2) * 2"},
      // A fragment that is already parenthesised, or a tuple, gets no second pair.
      {"(1 + 2) * 2", {{{0, 1}}}, expr_of, "(1 + 2) * 2"},
      {"(1, 2) . 0", {{{0, 1}}}, expr_of, "(1 , 2) . 0"},
      // A const generic argument cannot be parenthesised; a pattern keeps its group.
      {"f :: < N > ()", {{{4, 5}}}, expr_of, "f :: < «N» > ()"},
      {"| Some(x) | x", {{{1, 3}}}, expr_of, "| «Some (x)» | x"},
      // ... except an or-pattern or a range right after `&`, which would not read as one.
      {"let & A | B = x ;", {{{2, 5}}}, stmt_of, "let & (A | B) = x ;"},
      {"let & 1 ..= 5 = x ;", {{{2, 7}}}, stmt_of, "let & (1 ..= 5) = x ;"},
      {"let & Some(a) = x ;", {{{2, 4}}}, stmt_of, "let & «Some (a)» = x ;"},
      // Types: only a trait object or `impl Trait` with several bounds needs parentheses.
      {"& dyn A + Send", {{{1, 5}}}, type_of, "& (dyn A + Send)"},
      {"* const impl A + 'a", {{{2, 7}}}, type_of, "* const (impl A + 'a)"},
      {"& dyn A", {{{1, 3}}}, type_of, "& «dyn A»"},
      {"& u32", {{{1, 2}}}, type_of, "& «u32»"},
      {"Vec < u32 >", {{{2, 3}}}, type_of, "Vec < «u32» >"},
      {"fn f(x: u8) -> & dyn A + Send { x }", {{{6, 10}}}, item_fn_of,
       "fn f (x : u8) -> & (dyn A + Send) {x}"},
  };
  for (const Case& c : cases) {
    Parsed p = parse_wrapped(c.src, c.wraps, c.fn);
    if (!p.node) continue;
    EXPECT_EQ(testing::draw_tokens(print_regrouped(*p.node)), c.regrouped) << c.src;
    // The exact printer is untouched: the tree prints back to its own tokens.
    EXPECT_TRUE(testing::identical(print(*p.node), p.tokens)) << c.src;
  }
}

// The parentheses take the invisible group's spans, so that diagnostics about the fragment
// point where it came from; the tokens inside keep their own.
TEST(Regroup, ParenthesesCarryTheGroupsSpans) {
  Parsed p = parse_wrapped("1 + 2 * 2", {{{0, 3}}}, expr_of);
  ASSERT_TRUE(p.node);
  const TokenTree& fragment = p.tokens[0];
  const TokenStream out = print_regrouped(*p.node);
  ASSERT_TRUE(out[0].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(out[0].span, fragment.span);
  EXPECT_EQ(out[0].open, fragment.open);
  EXPECT_EQ(out[0].close, fragment.close);
  EXPECT_TRUE(testing::identical(out[0].stream, fragment.stream));

  Parsed ty = parse_wrapped("& dyn A + Send", {{{1, 5}}}, type_of);
  ASSERT_TRUE(ty.node);
  const TokenStream ty_out = print_regrouped(*ty.node);
  ASSERT_TRUE(ty_out[1].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(ty_out[1].span, ty.tokens[1].span);
}

// Without fragments nothing changes.
TEST(Regroup, TreesWithoutFragmentsPrintExactly) {
  for (const char* src : {"f(1 + 2 * 2)", "{ let v: &dyn A = &x; v }", "match x { (a) => a }"}) {
    testing::Parsed p = testing::parse_all(src, expr_of);
    if (!p.node) continue;
    const TokenStream out = print_regrouped(*p.node);
    EXPECT_TRUE(testing::identical(out, p.source.tokens)) << src;
  }
}

}  // namespace
}  // namespace vesk::syntax
