/*
 * Exercises the token-level layer under the parsers: the stream, its lookahead and delimited
 * groups, the keyword table and the nesting guard. Token streams are built by hand with small span
 * numbers, so a test can tell from the id alone which token an error points at. A ParseContext is
 * shared by the stream and its groups and holds the error and the nesting depth, which is why
 * tests read the outcome there after a call fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lookahead.h"
#include "syntax/parse_stream.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::syntax {
namespace {

using host::Delimiter;
using host::Span;
using host::Spacing;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

// Builds a stream of identifiers with consecutive span ids: `idents({"a", "b"}, 10)` gives `a`
// span 10 and `b` span 11.
TokenStream idents(std::initializer_list<const char*> names, uint32_t first_span = 1) {
  TokenBuilder s(host::test_arena());
  uint32_t id = first_span;
  for (const char* n : names) s.push(TokenTree::ident(n, Span{id++}));
  return s;
}

struct LookaheadCase {
  std::vector<std::string> alternatives;
  bool at_end;
  std::string message;
  // Id of the token the error must point at. It is 1 for the single `x`, and 0 at the end, where
  // the stream falls back on the call-site span it was given.
  uint32_t span;
};

// The wording depends on how many alternatives were tried: one stands alone, two are joined by
// `or`, and three become a `one of` list.
TEST(Lookahead, ComposesMessageFromAlternativesTried) {
  const LookaheadCase cases[] = {
      {{}, false, "unexpected token", 1},
      {{}, true, "unexpected end of input", 0},
      {{"`a`"}, false, "expected `a`", 1},
      {{"`a`", "`b`"}, false, "expected `a` or `b`", 1},
      {{"`a`", "`b`", "`c`"}, false, "expected one of: `a`, `b`, `c`", 1},
      {{"`a`"}, true, "unexpected end of input, expected `a`", 0},
      {{"`a`", "`b`", "`c`"}, true, "unexpected end of input, expected one of: `a`, `b`, `c`", 0},
  };
  for (const auto& c : cases) {
    ParseContext ctx(host::test_arena());
    TokenStream tokens = c.at_end ? TokenStream() : idents({"x"});
    ParseStream s(tokens, Span::call_site(), ctx);
    Lookahead look(s);
    // Passing false means this alternative did not match, so the lookahead remembers its text for
    // the message and returns false.
    for (const auto& a : c.alternatives) EXPECT_FALSE(look.test(false, host::str(a)));
    host::Error e = look.error();
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.span().id, c.span) << c.message;
  }
}

TEST(ParseStream, EndOfGroupErrorsPointAtClosingDelimiter) {
  ParseContext ctx(host::test_arena());
  TokenBuilder top(host::test_arena());
  // The second and third spans are the opening and closing delimiters, the ids checked below.
  top.push(TokenTree::group(Delimiter::Parenthesis, idents({"a"}, 10), {Span{1}, Span{2}, Span{3}}));
  ParseStream s(top, Span::call_site(), ctx);
  // At a group, errors point at its opening delimiter.
  EXPECT_EQ(s.error("expected identifier").span().id, 2u);
  Delimited group(s);
  // Moves past `a`, the only token inside, so the next error arises at the end of the group and
  // not of the whole input.
  group.inner.skip();
  host::Error e = group.inner.error("expected `,`");
  EXPECT_EQ(e.message(), "unexpected end of input, expected `,`");
  EXPECT_EQ(e.span().id, 3u);
}

TEST(ParseStream, MultiCharacterPunctuationNeedsJointSpacing) {
  ParseContext ctx(host::test_arena());
  TokenBuilder t(host::test_arena());
  t.push(TokenTree::punct(':', Spacing::Joint, Span{1}));
  t.push(TokenTree::punct(':', Spacing::Alone, Span{2}));
  t.push(TokenTree::punct(':', Spacing::Alone, Span{3}));
  t.push(TokenTree::punct(':', Spacing::Alone, Span{4}));
  ParseStream s(t, Span::call_site(), ctx);
  EXPECT_TRUE(s.peek_punct("::"));
  // Tokens 2 and 3 are both colons, but the first of them is spaced Alone, so they do not join
  // into `::`. Peeking consumes nothing, so the offset still counts from the first token.
  EXPECT_FALSE(s.peek_punct("::", 2));
  EXPECT_TRUE(s.peek_punct(":", 2));
}

TEST(ParseStream, IdentifierErrorsNameTheKeyword) {
  ParseContext ctx(host::test_arena());
  TokenStream t = idents({"self", "x"});
  ParseStream s(t, Span::call_site(), ctx);
  EXPECT_EQ(s.expect_ident(), nullptr) << "self is a keyword";
  ASSERT_TRUE(ctx.error);
  EXPECT_EQ(ctx.error.message(), "expected identifier, found keyword `self`");
  EXPECT_EQ(ctx.error.span().id, 1u);
  // The failed expect_ident did not advance, so `self` is still next and can be read by the call
  // that also accepts keywords.
  EXPECT_EQ(s.expect_any_ident()->text, "self");
  EXPECT_EQ(s.expect_ident()->text, "x");
}

// Closing a group with tokens left over still returns its node; the problem surfaces only at the
// final check. That check names the unread `b` (span 11) and not the `c` after the group (span 4),
// since `b` was left over first.
TEST(ParseStream, WholeStreamCheckReportsGroupLeftoversFirst) {
  ParseContext ctx(host::test_arena());
  TokenBuilder top(host::test_arena());
  top.push(TokenTree::group(Delimiter::Parenthesis, idents({"a", "b"}, 10), {Span{1}, Span{2}, Span{3}}));
  top.push(TokenTree::ident("c", Span{4}));
  ParseStream s(top, Span::call_site(), ctx);
  Delimited group(s);
  group.inner.skip();
  const Node* node = group.close();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->delim, Delimiter::Parenthesis);
  EXPECT_EQ(node->spans.close.id, 3u);
  EXPECT_FALSE(s.check_empty());
  EXPECT_EQ(ctx.error.message(), "unexpected token, expected `)`");
  EXPECT_EQ(ctx.error.span().id, 11u);
}

// The words of keywords.def: the strict and reserved ones are keywords, the weak ones and
// near misses are not.
TEST(Keywords, StrictAndReservedWordsAreKeywords) {
  struct Listed {
    const char* text;
    bool keyword;
  };
  // Expands keywords.def into rows, turning each entry's kind into text; an entry is expected to
  // be a keyword unless that text is `Weak`.
  const Listed listed[] = {
#define VESK_KEYWORD(name, text, kind) {text, std::string_view(#kind) != "Weak"},
#include "syntax/keywords.def"
#undef VESK_KEYWORD
  };
  for (const Listed& w : listed) EXPECT_EQ(is_keyword(w.text), w.keyword) << w.text;
  for (const char* not_one : {"", "f", "Fn", "fnn", "selff", "abstracts", "Self_", "union"}) {
    EXPECT_FALSE(is_keyword(not_one)) << not_one;
  }
  EXPECT_EQ(keyword::SelfType.text(), "Self");
  EXPECT_EQ(keyword::MacroRules.text(), "macro_rules");
}

TEST(NestingGuard, RefusesInputNestedTooDeeply) {
  ParseContext ctx(host::test_arena());
  TokenStream t = idents({"x"});
  ParseStream s(t, Span::call_site(), ctx);
  // A guard occupies its level until destroyed, so they are kept alive here to pile up, as
  // recursive calls would.
  std::vector<std::unique_ptr<NestingGuard>> guards;
  for (int i = 0; i < kMaxNesting; ++i) {
    guards.push_back(std::make_unique<NestingGuard>(s));
    ASSERT_TRUE(*guards.back()) << i;
  }
  EXPECT_FALSE(ctx.error);
  guards.push_back(std::make_unique<NestingGuard>(s));
  EXPECT_FALSE(*guards.back());
  EXPECT_NE(host::str(ctx.error.message()).find("nesting too deep"), std::string::npos);
  // The refused guard adds no level. It must not give one back either, or the count would end at
  // -1 after the guards are cleared.
  EXPECT_EQ(ctx.depth, kMaxNesting);
  guards.clear();
  EXPECT_EQ(ctx.depth, 0);
}

}  // namespace
}  // namespace vesk::syntax
