// The limits of the input: past them the answer is one clear error at the attribute and the
// user's item handed back as it came; at them the input is expanded as usual.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "answer_reader.h"
#include "host/codec.h"
#include "testing/encode_input.h"
#include "testing/lexer.h"
#include "entry/limits.h"
#include "testing/test_arena.h"

extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace vesk::entry {
namespace {

using host::Delimiter;
using host::wire::Mode;
using host::Span;
using host::TokenStream;
using host::TokenTree;

// The answer through the macro's entry point, or the test hooks' one for the other modes.
std::string answer_to(const std::vector<uint8_t>& in) {
  uint8_t* out = nullptr;
  size_t len = 0;
  const bool instrument = in[4] == static_cast<uint8_t>(Mode::Instrument);
  EXPECT_EQ((instrument ? vesk_core_expand : vesk_core_expand_test_mode)(in.data(), in.size(),
                                                                         &out, &len),
            0);
  const std::string described = host::testing::describe_output(std::vector<uint8_t>(out, out + len));
  vesk_core_free(out);
  return described;
}

// `fn f() { $body }`: four top-level trees, origins 0 to 3.
TokenStream function_around(TokenStream body) {
  host::TokenBuilder item(host::test_arena());
  item.append(host::lex_tokens("fn f()"));
  item.push(TokenTree::group(Delimiter::Brace, body, Span::call_site()));
  return item;
}

std::string answer_to(Mode mode, const TokenStream& item) {
  return answer_to(host::encode_input(mode, {}, item, 100));
}

// The whole answer to input past a limit.
std::string refusal(const std::string& message) {
  return ":~@0 :@0 core@0 :~@0 :@0 compile_error@0 !@0 {@0 \"" + message +
         "\"@0) ref(0) ref(1) ref(2) ref(3)";
}

TEST(Limits, TooManyTokensAreRefusedAtTheAttributeWithTheItemKept) {
  // `fn`, `f`, `()`, `{...}` and the statements of the body.
  host::TokenBuilder body(host::test_arena());
  for (size_t i = 0; i + 4 < kMaxInputTokens; ++i) {
    body.push(TokenTree::punct(';', host::Spacing::Alone, Span::call_site()));
  }
  EXPECT_EQ(answer_to(Mode::Copy, function_around(body)).find("compile_error"), std::string::npos);
  body.push(TokenTree::punct(';', host::Spacing::Alone, Span::call_site()));
  EXPECT_EQ(answer_to(Mode::Instrument, function_around(body)),
            refusal("too many tokens for `#[instrument]`: the arguments and the item hold more "
                    "than 1048576"));
}

TEST(Limits, NestingPastTheLimitIsRefusedAtTheAttributeWithTheItemKept) {
  const std::string at_limit = answer_to(host::nested_function_input(kMaxInputNesting));
  EXPECT_NE(at_limit.find("span@0 !@0"), std::string::npos) << at_limit.substr(0, 200);
  EXPECT_EQ(answer_to(host::nested_function_input(kMaxInputNesting + 1)),
            refusal("nesting too deep for `#[instrument]`: delimiters are nested more than 4096 "
                    "levels deep"));
}

}  // namespace
}  // namespace vesk::entry
