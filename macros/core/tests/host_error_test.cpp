/*
 * Checks how an `Error` turns into tokens that make the compiler report it, one
 * `::core::compile_error!` call per message. A shared helper verifies one such call at a given
 * index and returns the index after it, so a test can step through combined messages and compare
 * the last index with the stream's size to rule out stray tokens. Start and end spans get
 * different numbers where the two have to be told apart.
 */
#include "host/error.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::host {
namespace {

// Checks that tokens[at...] is `::core::compile_error! { "<literal>" }` with the path and
// `!` at `start` and the group and its literal at `end`; returns the index after it.
size_t expect_compile_error(const TokenStream& tokens, size_t at, const std::string& literal,
                            Span start, Span end) {
  const char* path[] = {"::", "core", "::", "compile_error"};
  // Eight tokens make up one call: two `::` of two colons each, two names, `!` and the group. With
  // fewer left the helper returns early, because the indexing below would run past the end.
  EXPECT_GE(tokens.size(), at + 8);
  if (tokens.size() < at + 8) return tokens.size();
  size_t i = at;
  for (const char* part : path) {
    if (std::string(part) == "::") {
      EXPECT_TRUE(tokens[i].is_joint_punct(':'));
      EXPECT_EQ(tokens[i].span, start);
      ++i;
      EXPECT_TRUE(tokens[i].is_punct(':'));
      EXPECT_EQ(tokens[i].spacing, Spacing::Alone);
    } else {
      EXPECT_TRUE(tokens[i].is_ident(part));
    }
    EXPECT_EQ(tokens[i].span, start) << "token " << i;
    ++i;
  }
  EXPECT_TRUE(tokens[i].is_punct('!'));
  EXPECT_EQ(tokens[i].span, start);
  ++i;
  const TokenTree& group = tokens[i];
  EXPECT_TRUE(group.is_group(Delimiter::Brace));
  EXPECT_EQ(group.span, end);
  EXPECT_EQ(group.open, end);
  EXPECT_EQ(group.close, end);
  EXPECT_EQ(group.stream.size(), 1u);
  if (group.stream.size() == 1) {
    EXPECT_TRUE(group.stream[0].is_literal());
    EXPECT_EQ(group.stream[0].text, literal);
    EXPECT_EQ(group.stream[0].span, end);
  }
  return i + 1;
}

TEST(Error, OneMessageRendersWithStartAndEndSpans) {
  const Error e(test_arena(), "expected `,`", Span{3}, Span{9});
  const TokenStream out = e.to_compile_error(test_arena());
  EXPECT_EQ(expect_compile_error(out, 0, R"("expected `,`")", Span{3}, Span{9}), out.size());
  EXPECT_EQ(e.span(), Span{3});  // a join is the first span
}

TEST(Error, SingleSpanMessageUsesItForBoth) {
  const Error e(test_arena(), "bad \"quoted\" thing", Span{5});
  const TokenStream out = e.to_compile_error(test_arena());
  EXPECT_EQ(expect_compile_error(out, 0, R"("bad \"quoted\" thing")", Span{5}, Span{5}),
            out.size());
}

TEST(Error, CombinedMessagesRenderInOrderEachWithItsSpans) {
  Arena& a = test_arena();
  // `second` already holds two messages, so joining it to `first` must give one flat list of 1 + 2
  // = 3.
  const Error second = Error(a, "second", Span{3}, Span{4}).combined(a, Error(a, "third", Span{5}));
  const Error first(a, "first", Span{1}, Span{2});
  const Error e = first.combined(a, second);
  ASSERT_EQ(e.count(), 3u);
  EXPECT_EQ(e.message(), "first");
  EXPECT_EQ(first.count(), 1u);  // the parts are left as they were
  EXPECT_EQ(second.count(), 2u);
  const TokenStream out = e.to_compile_error(a);
  size_t at = expect_compile_error(out, 0, R"("first")", Span{1}, Span{2});
  at = expect_compile_error(out, at, R"("second")", Span{3}, Span{4});
  at = expect_compile_error(out, at, R"("third")", Span{5}, Span{5});
  // Three calls of eight tokens each bring the index to 24.
  EXPECT_EQ(at, out.size());
}

}  // namespace
}  // namespace vesk::host
