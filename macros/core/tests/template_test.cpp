/*
 * Checks quote(), which turns template text into tokens, gives them one span and puts a token
 * stream in place of each `$name`. The first test walks the result by index to check spacing and
 * spans; the second checks that bad templates throw.
 */
#include "syntax/template.h"

#include <gtest/gtest.h>

#include "host/internal.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using host::Delimiter;
using host::Span;
using host::Spacing;
using host::TokenStream;
using host::TokenTree;

TEST(Template, WritesTokensWithItsSpanAndKeepsFilledSpans) {
  TokenStream level = host::one(host::test_arena(), TokenTree::ident("LEVEL", Span{7}));
  TokenStream out = quote(host::test_arena(), "::vesk::f!($level, x => {true}) || \"s\"", Span{3}, {{"level", level}});
  EXPECT_EQ(to_source(out), ":: vesk :: f ! (LEVEL , x => {true}) || \"s\"");
  // `::` counts as two tokens and the parenthesized group as one, which puts the arguments at
  // index 7 and the string last, at 10.
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[0].spacing, Spacing::Joint);   // first colon of `::`
  EXPECT_EQ(out[1].spacing, Spacing::Alone);
  EXPECT_EQ(out[0].span.id, 3u);
  const TokenTree& args = out[7];
  ASSERT_TRUE(args.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(args.span.id, 3u);
  EXPECT_EQ(args.stream[0].span.id, 7u);        // the filled-in token keeps its span
  EXPECT_TRUE(args.stream[3].is_joint_punct('='));  // `=>`
  EXPECT_TRUE(args.stream[5].is_group(Delimiter::Brace));
  EXPECT_TRUE(out[8].is_joint_punct('|'));
  EXPECT_TRUE(out[10].is_literal());
}

// An unclosed delimiter in the template is refused in the same way as a name without a fill.
TEST(Template, MissingFillIsAnInternalError) {
  EXPECT_THROW(quote(host::test_arena(), "a $b", Span{}, {}), host::InternalError);
  EXPECT_THROW(quote(host::test_arena(), "(a", Span{}, {}), host::InternalError);
}

}  // namespace
}  // namespace vesk::syntax
