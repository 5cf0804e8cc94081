#include "host/text_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_reader.h"
#include "host/codec.h"
#include "testing/lexer.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::host {
namespace {

// `s` with every span moved to the call site, as the core's generated tokens have it.
TokenStream at_call_site(TokenStream s) {
  TokenBuilder out(test_arena());
  for (TokenTree t : s) {
    t.span = t.open = t.close = Span::call_site();
    if (t.is_group()) t.stream = at_call_site(t.stream);
    out.push(t);
  }
  return out.stream();
}

TokenStream call_site_tokens(const char* source) { return at_call_site(lex_tokens(source)); }

std::string run_text(TokenStream s, size_t from, size_t count) {
  ByteBuffer out;
  write_text_run(s, from, count, out);
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// How many trees from the start form a run, and whether the run's text lexes back into the
// very same trees (the property that makes it safe to send).
struct Run {
  size_t trees = 0;
  size_t tokens = 0;
  std::string text;
};

Run run_of(TokenStream s) {
  Run r;
  r.trees = text_run(s, 0, r.tokens);
  r.text = run_text(s, 0, r.trees);
  if (r.trees) {
    const LexedSource back = lex(r.text);
    EXPECT_TRUE(same_tokens(back.tokens, s.sub(0, r.trees))) << r.text;
  }
  return r;
}

TEST(TextRun, CoversTokensThatReadBackAsTheyAre) {
  struct Case {
    const char* source;
    size_t trees;  // of the run from the first tree
  };
  const Case cases[] = {
      {":: vesk :: Level :: INFO", 9},
      {"if false { let x : Result < u8 , E > = loop { } ; return x ; }", 3},
      {"a += 1 ; b <<= 2 ; c => d ..= e ; f - > g", 24},
      {"& 'a str , 'outer : loop { }", 10},
      {"# [ allow ( unused ) ] fn f ( ) { }", 6},
      {"\"named\" , \"q\\\"q\\n\\t\\\\\\x7f\\0\" , 42 , 1_000u64 , 7usize", 9},
      // Tokens whose text would not come back the same, or that are not ours to write.
      {"r#type x", 0},
      {"x r#type", 1},
      {"1.5", 0},
      {"'c'", 0},
      {"b\"bytes\"", 0},
      {"\"\\u{1F600}\"", 0},
      {"1e3", 0},
      {"ünïcödé", 0},
      {"x $ y", 1},
      {"#! [ x ]", 0},
      {"a ( b \"\\u{1}\" ) c", 1},
  };
  for (const Case& c : cases) {
    const TokenStream s = call_site_tokens(c.source);
    EXPECT_EQ(run_of(s).trees, c.trees) << c.source;
  }
}

TEST(TextRun, StopsAtTheUsersTokensAndAtWhatTextCannotSay) {
  // A token with a span of the user's ends the run; so does a group holding one.
  TokenBuilder mixed(test_arena());
  mixed.append(call_site_tokens("a b"));
  mixed.push(TokenTree::ident("user", Span{3}));
  EXPECT_EQ(run_of(mixed.stream()).trees, 2u);
  TokenBuilder inner(test_arena());
  inner.push(TokenTree::ident("user", Span{3}));
  TokenBuilder grouped(test_arena());
  grouped.append(call_site_tokens("a"));
  grouped.push(TokenTree::group(Delimiter::Parenthesis, inner.stream(), Span::call_site()));
  EXPECT_EQ(run_of(grouped.stream()).trees, 1u);

  // A none-delimited group has no text; a negative number is one literal but reads back
  // as two tokens; `//` and `/*` would open a comment.
  grouped = TokenBuilder(test_arena());
  grouped.append(call_site_tokens("a"));
  grouped.push(TokenTree::group(Delimiter::None, call_site_tokens("b"), Span::call_site()));
  EXPECT_EQ(run_of(grouped.stream()).trees, 1u);
  TokenBuilder negative(test_arena());
  negative.push(TokenTree::literal("-1", Span::call_site()));
  EXPECT_EQ(run_of(negative.stream()).trees, 0u);
  for (const char second : {'/', '*'}) {
    TokenBuilder comment(test_arena());
    comment.push(TokenTree::ident("a", Span::call_site()));
    comment.push(TokenTree::punct('/', Spacing::Joint, Span::call_site()));
    comment.push(TokenTree::punct(second, Spacing::Alone, Span::call_site()));
    EXPECT_EQ(run_of(comment.stream()).trees, 1u) << second;
  }

  // A joint character at the end of the run would lose its partner: it is left out.
  TokenBuilder trailing(test_arena());
  trailing.append(call_site_tokens("a b"));
  trailing.push(TokenTree::punct('+', Spacing::Joint, Span::call_site()));
  trailing.push(TokenTree::ident("x", Span{3}));
  EXPECT_EQ(run_of(trailing.stream()).trees, 2u);
}

TEST(TextRun, CountsTheTokensOfGroups) {
  size_t tokens = 0;
  const TokenStream s = call_site_tokens("f ( a , [ b ] ) ;");
  EXPECT_EQ(text_run(s, 0, tokens), 3u);
  EXPECT_EQ(tokens, 7u);  // a group counts itself and its contents
  EXPECT_EQ(run_text(s, 0, 3), "f (a , [b ] ) ; ");
}

TEST(TextRun, TheAnswerSendsLongRunsAsTextAndShortOnesTreeByTree) {
  const DecodedInput none;
  auto answer = [&](TokenStream s) {
    ByteBuffer out;
    EXPECT_FALSE(encode_output(test_arena(), s, none, out));
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
  };
  // Thirteen tokens: one text entry, which reads back as the trees would have been described.
  const TokenStream long_run = call_site_tokens(":: vesk :: span ! ( a , b , c )");
  const std::vector<uint8_t> buf = answer(long_run);
  ASSERT_GE(buf.size(), 6u);
  EXPECT_EQ(buf[1], 1u);  // one entry
  EXPECT_EQ(buf[5], 5u);  // of text
  EXPECT_EQ(testing::describe_output(buf),
            ":~@0 :@0 vesk@0 :~@0 :@0 span@0 !@0 (@0 a@0 ,@0 b@0 ,@0 c@0)");
  // Fewer tokens than a text entry is worth: trees.
  const std::vector<uint8_t> short_buf = answer(call_site_tokens(":: vesk"));
  EXPECT_EQ(short_buf[1], 3u);
}

}  // namespace
}  // namespace vesk::host
