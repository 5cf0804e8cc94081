// Literal tokens: their kind, and which texts make one literal token as the compiler sends it.
#include "syntax/lit.h"

#include <gtest/gtest.h>

#include <string>

#include "literal_forms.h"

namespace vesk::syntax {
namespace {

LitKind kind_of(const std::string& text) {
  return classify_literal(
      host::TokenTree::literal(host::Str(text.data(), text.size()), host::Span::call_site()));
}

TEST(Literal, KindsIncludingNumbersAMacroMadeNegative) {
  const std::pair<const char*, LitKind> cases[] = {
      {"\"s\"", LitKind::Str},  {"r#\"s\"#", LitKind::Str}, {"b\"s\"", LitKind::ByteStr},
      {"c\"s\"", LitKind::CStr}, {"b'x'", LitKind::Byte},  {"'x'", LitKind::Char},
      {"1", LitKind::Int},      {"0x1f32", LitKind::Int},  {"1f32", LitKind::Float},
      {"1.5", LitKind::Float},  {"-1", LitKind::Int},      {"-2.5e3", LitKind::Float},
      {"-\"s\"", LitKind::Other}, {"--1", LitKind::Other}, {"-", LitKind::Other},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(kind_of(text), kind) << text;
}

// A forged literal of many `-` once recursed once per character, copying the token each
// time: quadratic memory and a stack overflow.
TEST(Literal, ALongRunOfMinusSignsIsClassifiedWithoutRecursion) {
  EXPECT_EQ(kind_of(std::string(200000, '-') + "1"), LitKind::Other);
}

TEST(Literal, EveryLiteralFormIsOneLiteralToken) {
  for (const char* text : test_data::kLiteralForms) EXPECT_TRUE(is_literal_text(text)) << text;
  for (const char* text : {"-1", "-0x1F", "-1.5e-3f64", "-7u8"}) {
    EXPECT_TRUE(is_literal_text(text)) << text;
  }
}

TEST(Literal, TextsThatAreNotOneLiteralToken) {
  for (const char* text :
       {"", "-", "--1", "- 1", "-\"s\"", "-'a'", "x", "_", "r#x", "\"open", "'", "r#\"s\"",
        "r\"s\"#x\"", "b'x", "c'x'", "1.0.0", "1 2", "1.e3", "\"a\" \"b\"", "\"a\"-", "1+1",
        "0x1F.5", "'a'b'", "#"}) {
    EXPECT_FALSE(is_literal_text(text)) << text;
  }
}

}  // namespace
}  // namespace vesk::syntax
