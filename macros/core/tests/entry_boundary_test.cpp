// The `extern "C"` boundary: buffers that the compiler could have sent are answered, every
// other one is refused with a clear message, and the test modes behave.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/codec.h"
#include "testing/encode_input.h"
#include "testing/lexer.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace vesk::entry {
namespace {

using host::wire::Mode;
using host::Span;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

// The answer through the macro's entry point, or the test hooks' one for the other modes.
std::vector<uint8_t> call(const std::vector<uint8_t>& in) {
  uint8_t* out = nullptr;
  size_t len = 0;
  const bool instrument = in.size() > 4 && in[4] == static_cast<uint8_t>(Mode::Instrument);
  EXPECT_EQ((instrument ? vesk_core_expand : vesk_core_expand_test_mode)(in.data(), in.size(),
                                                                         &out, &len),
            0);
  std::vector<uint8_t> answer(out, out + len);
  vesk_core_free(out);
  return answer;
}

// The failure message of a failure answer; empty for a token answer.
std::string failure_of(const std::vector<uint8_t>& answer) {
  if (answer.empty() || answer[0] != 1 || answer.size() < 5) return "";
  return std::string(answer.begin() + 5, answer.end());
}

std::vector<uint8_t> buffer_with(Mode mode, TokenTree tree) {
  TokenBuilder item(host::test_arena());
  item.append(host::lex_tokens("fn f()"));
  item.push(TokenTree::group(host::Delimiter::Brace, host::one(host::test_arena(), tree), Span{1}));
  return host::encode_input(mode, {}, item, 100);
}

TEST(Boundary, RefusesTokensTheCompilerCouldNotHaveSent) {
  static const std::string long_minus(60000, '-');
  const std::string lit = "malformed token buffer: a literal the compiler could not have sent";
  const std::string ident = "malformed token buffer: an identifier the compiler could not have sent";
  const std::string punct =
      "malformed token buffer: a punctuation character the compiler could not have sent";
  const std::pair<TokenTree, std::string> cases[] = {
      {TokenTree::literal(host::str(long_minus), Span{1}), lit},
      {TokenTree::literal("-\"s\"", Span{1}), lit},
      {TokenTree::literal("1 + 1", Span{1}), lit},
      {TokenTree::literal("\"\xc1\xa1\"", Span{1}), lit},
      {TokenTree::ident("a b", Span{1}), ident},
      {TokenTree::ident("\xc1\xa1", Span{1}), ident},
      {TokenTree::ident("self", Span{1}, true), ident},
      {TokenTree::ident("$crate", Span{1}, true), ident},
      {TokenTree::punct('a', host::Spacing::Alone, Span{1}), punct},
      {TokenTree::punct('\0', host::Spacing::Alone, Span{1}), punct},
  };
  for (const auto& [tree, message] : cases) {
    EXPECT_EQ(failure_of(call(buffer_with(Mode::Instrument, tree))), message) << tree.text;
  }
  // What the compiler does send is answered with tokens.
  for (TokenTree tree : {TokenTree::literal("-1i32", Span{1}), TokenTree::ident("$crate", Span{1}),
                         TokenTree::ident("match", Span{1}, true), TokenTree::ident("héllo", Span{1}),
                         TokenTree::punct('$', host::Spacing::Alone, Span{1})}) {
    const std::vector<uint8_t> answer = call(buffer_with(Mode::Instrument, tree));
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], 0) << tree.text << ": " << failure_of(answer);
  }
}

// The copy hook makes every token new, but for a macro's `$crate`: no new identifier may
// have that text, so it goes back as a reference to the input tree.
TEST(Boundary, CopyHandsCrateBackAsTheCompilerSentIt) {
  TokenBuilder item(host::test_arena());
  item.push(TokenTree::ident("$crate", Span{1}));
  item.push(TokenTree::ident("x", Span{2}));
  const std::vector<uint8_t> answer = call(host::encode_input(Mode::Copy, {}, item, 3));
  // status 0, two trees: a reference to tree 0, then the new identifier `x` at span 2
  const std::vector<uint8_t> want = {0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 'x'};
  EXPECT_EQ(answer, want);
}

}  // namespace
}  // namespace vesk::entry
