// Code templates at run time: the tokens and spans they write, and repetition. What does
// not compile (a missing or unused fill, a malformed template) is tested by the
// compile_fail cases beside this file.
#include "quote/quote.h"

#include <gtest/gtest.h>

#include "host/internal.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::quote {
namespace {

using host::Delimiter;
using host::Span;
using host::Spacing;
using host::TokenStream;
using host::TokenTree;

// A one-token fill. Tests give it a span other than the template's, so that the result shows where
// each token came from.
TokenStream ident(const char* text, uint32_t span) {
  return host::one(host::test_arena(), TokenTree::ident(text, Span{span}));
}

TEST(Template, WritesTokensWithItsSpanAndKeepsFilledSpans) {
  const TokenStream out = quote<"::vesk::f!($level, x => {true}) || \"s\" 'a 12">(
      host::test_arena(), Span{3}, fill<"level">(ident("LEVEL", 7)));
  EXPECT_EQ(host::to_source(out), ":: vesk :: f ! (LEVEL , x => {true}) || \"s\" 'a 12");
  // The checks below index up to 13, so a wrong count must end the test. `::` is two trees, as are
  // `||` and the lifetime `'a`, while the parentheses with all their contents are one.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0].spacing, Spacing::Joint);  // first colon of `::`
  EXPECT_EQ(out[1].spacing, Spacing::Alone);
  EXPECT_EQ(out[0].span.id, 3u);
  const TokenTree& args = out[7];
  ASSERT_TRUE(args.is_group(Delimiter::Parenthesis));
  // A group written by the template takes the given span for the whole and for both delimiters,
  // although its contents may carry other spans.
  EXPECT_EQ(args.span.id, 3u);
  EXPECT_EQ(args.open.id, 3u);
  EXPECT_EQ(args.close.id, 3u);
  EXPECT_EQ(args.stream[0].span.id, 7u);           // the filled-in token keeps its span
  EXPECT_TRUE(args.stream[3].is_joint_punct('='));  // `=>`
  EXPECT_TRUE(args.stream[5].is_group(Delimiter::Brace));
  EXPECT_TRUE(out[8].is_joint_punct('|'));
  EXPECT_TRUE(out[10].is_literal());
  EXPECT_TRUE(out[11].is_joint_punct('\''));  // a lifetime
  EXPECT_TRUE(out[12].is_ident("a"));
  EXPECT_TRUE(out[13].is_literal());
  // The texts it writes point into the template, which outlives every call.
  EXPECT_EQ(host::str(out[2].text), "vesk");
}

// A `$` directly after `&` or `%` starts a placeholder and is not written, so it must not make the
// character before it joint. Otherwise the spacing would promise a partner that never comes.
TEST(Template, PunctuationBeforeAPlaceholderStandsAlone) {
  const TokenStream out = quote<"&$x = %$x">(host::test_arena(), Span{}, fill<"x">(ident("v", 1)));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].spacing, Spacing::Alone);
  EXPECT_EQ(out[2].spacing, Spacing::Alone);
  EXPECT_EQ(out[3].spacing, Spacing::Alone);
}

TEST(Template, RepetitionWritesItsContentsOncePerElement) {
  // The two lists are walked in step, the first name with the first value and so on. Names carry
  // span 5 and values span 6.
  host::Vec<TokenStream> names(host::test_arena()), values(host::test_arena());
  for (const char* n : {"a", "b", "c"}) names.push_back(ident(n, 5));
  for (const char* v : {"1", "2", "3"}) {
    values.push_back(host::one(host::test_arena(), TokenTree::literal(v, Span{6})));
  }
  // A list with no elements is valid: the repetition then writes nothing, not even its fixed
  // tokens, so `x $(y: $names;)* z` becomes `x z`.
  const host::Vec<TokenStream> none(host::test_arena());
  struct Case {
    TokenStream out;
    const char* text;
  };
  // A comma after the closing parenthesis separates elements, so three pairs get two commas. A
  // comma inside the parentheses belongs to each element, so three names get three, the last one
  // trailing.
  const Case cases[] = {
      {quote<"f($($names = $values),*)">(host::test_arena(), Span{}, fill<"names">(names),
                                         fill<"values">(values)),
       "f (a = 1 , b = 2 , c = 3)"},
      {quote<"[$($names,)*] end">(host::test_arena(), Span{}, fill<"names">(names)),
       "[a , b , c ,] end"},
      {quote<"x $(y: $names;)* z">(host::test_arena(), Span{}, fill<"names">(none)), "x z"},
      {quote<"$({ $names })*">(host::test_arena(), Span{}, fill<"names">(names)),
       "{a} {b} {c}"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::to_source(c.out), c.text);
  // The separator is written by the template: its span, alone.
  const TokenStream out = quote<"$($names),*">(host::test_arena(), Span{9}, fill<"names">(names));
  // Three names and two separators make five trees, with the separators at the odd positions.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(out[1].is_punct(','));
  EXPECT_EQ(out[1].spacing, Spacing::Alone);
  EXPECT_EQ(out[1].span.id, 9u);
  // The element after the separator keeps the span it was filled with, 5, next to the comma's 9.
  EXPECT_EQ(out[2].span.id, 5u);
}

TEST(Template, ListsOfOneRepetitionMustBeEquallyLong) {
  // List lengths are known only at run time, so two elements against one cannot be refused while
  // compiling. The call throws rather than stopping at the shorter list or reading past its end.
  host::Vec<TokenStream> two(host::test_arena()), one(host::test_arena());
  two.push_back(ident("a", 1));
  two.push_back(ident("b", 1));
  one.push_back(ident("c", 1));
  EXPECT_THROW(
      (quote<"$($x $y)*">(host::test_arena(), Span{}, fill<"x">(two), fill<"y">(one))),
      host::InternalError);
}

}  // namespace
}  // namespace vesk::quote
