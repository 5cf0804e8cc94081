#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/token.h"
#include "syntax/lit.h"
#include "testing/lexer.h"

namespace vesk::host {
namespace {

TEST(TokenStream, CopiesShareUntilOneIsChanged) {
  TokenStream a;
  a.push(TokenTree::ident("x", Span{1}));
  TokenStream b = a;
  EXPECT_EQ(a.identity(), b.identity());

  b.push(TokenTree::ident("y", Span{2}));
  EXPECT_NE(a.identity(), b.identity());
  ASSERT_EQ(a.size(), 1u);  // the original is untouched
  EXPECT_EQ(a[0].text, "x");
  ASSERT_EQ(b.size(), 2u);

  // A stream held by nobody else is changed in place.
  const void* before = b.identity();
  b.push(TokenTree::ident("z", Span{3}));
  EXPECT_EQ(b.identity(), before);

  // Appending to an empty stream shares the other's storage; changing it then copies.
  TokenStream c;
  c.append(a);
  EXPECT_EQ(c.identity(), a.identity());
  c.append(b);
  EXPECT_NE(c.identity(), a.identity());
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(c.size(), 4u);
}

TEST(TokenStream, GroupsInsideCopiesAreIndependent) {
  TokenStream inner;
  inner.push(TokenTree::literal("1", Span{2}));
  TokenStream outer;
  outer.push(TokenTree::group(Delimiter::Parenthesis, inner, Span{1}));
  TokenStream copy = outer;
  TokenTree changed = copy[0];
  changed.stream.push(TokenTree::literal("2", Span{3}));
  EXPECT_EQ(outer[0].stream.size(), 1u);
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_EQ(changed.stream.size(), 2u);
}

TEST(SameTokens, IgnoresSpansAndOriginsButNothingElse) {
  auto lexed = [](const char* src) { return lex(src).tokens; };
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"a::b(1, \"x\")", "a :: b ( 1 , \"x\" )", true},  // different spans, same tokens
      {"a::b", "a: :b", false},                          // spacing
      {"r#a", "a", false},                               // raw flag
      {"(x)", "[x]", false},                             // delimiter
      {"{ (1) }", "{ (2) }", false},                     // nested contents
      {"{ (1) }", "{ (1) x }", false},                   // nested length
      {"1u8", "1", false},                               // literal text
      {"x", "'x'", false},                               // kind
      {"'a", "'a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_tokens(lexed(c.a), lexed(c.b)), c.same) << c.a << " vs " << c.b;
  }
  TokenTree t = TokenTree::ident("x", Span{1});
  TokenTree u = t;
  u.span = Span{7};
  u.origin = 3;
  EXPECT_TRUE(same_tokens(t, u));
}

TEST(TokenTree, StringLiteralEscapesWhatTheLanguageNeeds) {
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      {"ünï 😀", "\"ünï 😀\""},
      {"'single'", R"("'single'")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    const TokenTree t = TokenTree::string_literal(c.value, Span{4});
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.span, Span{4});
    // What the literal says is what the compiler reads back.
    EXPECT_EQ(syntax::string_value(t.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace vesk::host
