// The warnings block: one deprecated-constant block per unrecognised token tree.
#include <gtest/gtest.h>

#include "attr/args.h"
#include "attr/suggest.h"
#include "attr_test_util.h"
#include "testing/lexer.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::attr {
namespace {

// Every token, delimiters included, carries `span`.
void expect_all_spans(const host::TokenStream& s, host::Span span) {
  for (const host::TokenTree& t : s) {
    EXPECT_EQ(t.span, span) << host::to_source(s);
    if (t.is_group()) {
      EXPECT_EQ(t.open, span);
      EXPECT_EQ(t.close, span);
      expect_all_spans(t.stream, span);
    }
  }
}

std::string block_for(const std::string& message) {
  return "#[warn(deprecated)] { #[deprecated(since = \"not actually deprecated\", "
         "note = \"found unrecognized input, " + message +
         "\")] const VESK_INSTRUMENT_WARNING: () = (); let _ = VESK_INSTRUMENT_WARNING; }";
}

TEST(AttrWarnings, NoneGiveAnEmptyBlock) {
  const host::TokenStream out = InstrumentArgs{}.warnings(host::test_arena());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].is_group(host::Delimiter::Brace));
  EXPECT_TRUE(out[0].stream.empty());
  expect_all_spans(out, host::Span::call_site());
}

TEST(AttrWarnings, OneBlockPerWarningAtItsToken) {
  const host::LexedSource src = host::lex("foo, skip_all, (bar)");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  const host::TokenStream out = args.warnings(host::test_arena());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].is_group(host::Delimiter::Brace));
  EXPECT_EQ(out[0].span, host::Span::call_site());
  EXPECT_EQ(out[0].open, host::Span::call_site());
  EXPECT_EQ(out[0].close, host::Span::call_site());

  const std::string block = block_for(testing::kUnrecognized);
  const host::TokenStream expected = host::lex_tokens(block + block);
  const host::TokenStream& blocks = out[0].stream;
  EXPECT_TRUE(host::same_tokens(blocks, expected)) << host::to_source(blocks);
  ASSERT_EQ(blocks.size(), 6u);  // `#`, `[...]`, `{...}` twice
  const host::TokenStream first = blocks.sub(0, 3), second = blocks.sub(3, 3);
  expect_all_spans(first, src.tokens[0].span);
  expect_all_spans(second, src.tokens[4].open);  // a group warns at its opening delimiter
  // The literal holds the message as its value.
  const host::TokenTree& note = blocks[2].stream[1].stream[1].stream[6];
  EXPECT_EQ(note.text, "\"found unrecognized input, " + std::string(testing::kUnrecognized) + "\"");
}

TEST(AttrWarnings, OnlyTheFirstMessageCounts) {
  InstrumentArgs args;
  const host::Error warning =
      host::Error(host::test_arena(), "first", host::Span{7})
          .combined(host::test_arena(), host::Error(host::test_arena(), "second", host::Span{9}));
  args.input_warnings.bind(host::test_arena());
  args.input_warnings.push_back(warning);
  const host::TokenStream out = args.warnings(host::test_arena());
  EXPECT_TRUE(host::same_tokens(out[0].stream, host::lex_tokens(block_for("first"))))
      << host::to_source(out);
  expect_all_spans(out[0].stream, host::Span{7});
}

// Past kMaxWarnings unrecognised trees only the first ones get a block of their own; the
// last block says how many more there were. 1 MB of unknown arguments once gave 500,000
// blocks.
TEST(AttrWarnings, AtMostTheLimitOfBlocksAndTheLastOneCountsTheRest) {
  for (size_t unknown : {kMaxWarnings, kMaxWarnings + 15}) {
    std::string src;
    for (size_t i = 0; i < unknown; ++i) src += "a" + std::to_string(i) + ", ";
    const host::LexedSource lexed = host::lex(src);
    const InstrumentArgs args = testing::parsed_args(lexed.tokens);
    const host::TokenStream out = args.warnings(host::test_arena());
    const host::TokenStream& blocks = out[0].stream;
    ASSERT_EQ(blocks.size(), 3 * kMaxWarnings) << unknown;
    std::string expected;
    for (size_t i = 0; i + 1 < kMaxWarnings; ++i) expected += block_for(testing::kUnrecognized);
    expected += block_for(std::string(testing::kUnrecognized) +
                          (unknown > kMaxWarnings ? " (and 15 more)" : ""));
    EXPECT_TRUE(host::same_tokens(blocks, host::lex_tokens(expected))) << host::to_source(blocks);
    // Each block stands at its own token: the last one at `a9`, not at a later one.
    host::TokenBuilder last(host::test_arena());
    for (size_t i = blocks.size() - 3; i < blocks.size(); ++i) last.push(blocks[i]);
    expect_all_spans(last, lexed.tokens[2 * (kMaxWarnings - 1)].span);
  }
}

// An identifier a small edit away from an argument keyword gets that keyword as its hint:
// one edit for the short keywords, two for the longer ones, a swap of neighbours being one.
TEST(AttrWarnings, NearMissesOfKeywordsAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"skp", "skip"},          {"Skip", "skip"},          {"skipp", "skip"},
      {"levle", "level"},       {"Level", "level"},        {"lvl", "level"},
      {"feilds", "fields"},     {"filds", "fields"},       {"field", "fields"},
      {"skipall", "skip_all"},  {"skip_al", "skip_all"},   {"erro", "err"},
      {"rets", "ret"},          {"nam", "name"},           {"names", "name"},
      {"targte", "target"},     {"parnet", "parent"},      {"follow_from", "follows_from"},
      {"folows_form", "follows_from"}, {"crat", "crate"},  {"retrun", ""},
      {"foo", ""},              {"x", ""},                 {"sk", ""},
      {"fmt", ""},              {"levelled", ""},
  };
  for (const auto& [word, hint] : cases) {
    EXPECT_EQ(near_keyword(word), host::Str(hint)) << word;
  }
  EXPECT_TRUE(near_keyword(std::string(5000, 's').c_str()).empty());
}

// The hint ends the warning's text, after the count of the warnings not shown; a token
// that is no identifier, or is near no keyword, gets none.
TEST(AttrWarnings, AWarningAtANearMissEndsWithTheKeyword) {
  const std::string hint = "; did you mean `skip`?";
  const host::LexedSource src = host::lex("skp(password), foo, r#skp");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  const host::TokenStream out = args.warnings(host::test_arena());
  std::string expected = block_for(testing::kUnrecognized + hint);
  for (int i = 0; i < 3; ++i) expected += block_for(testing::kUnrecognized);
  EXPECT_TRUE(host::same_tokens(out[0].stream, host::lex_tokens(expected)))
      << host::to_source(out);

  std::string many;
  for (size_t i = 0; i < kMaxWarnings + 2; ++i) many += "skp, ";
  const host::LexedSource lexed = host::lex(many);
  const host::TokenStream blocks = testing::parsed_args(lexed.tokens).warnings(host::test_arena());
  const host::TokenStream last = blocks[0].stream.sub(blocks[0].stream.size() - 3);
  EXPECT_TRUE(host::same_tokens(
      last, host::lex_tokens(block_for(testing::kUnrecognized + std::string(" (and 2 more)") + hint))))
      << host::to_source(last);
}

}  // namespace
}  // namespace vesk::attr
