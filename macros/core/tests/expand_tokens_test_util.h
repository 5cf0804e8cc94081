// Helpers for code-generation tests: build trees from source text and compare generated
// tokens with the Rust text they should read as.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/token.h"
#include "syntax/node.h"
#include "syntax/parse.h"
#include "syntax_test_util.h"
#include "testing/lexer.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::expand::tree_testing {

// A copy in which a punctuation character not followed by another one is `Alone`: whether
// it is joint to a following identifier or group makes no difference to the compiler, and
// source text cannot express it.
inline host::TokenStream normalized(const host::TokenStream& in) {
  host::TokenBuilder out(host::test_arena());
  for (size_t i = 0; i < in.size(); ++i) {
    host::TokenTree t = in[i];
    if (t.is_punct() && (i + 1 == in.size() || !in[i + 1].is_punct())) t.spacing = host::Spacing::Alone;
    if (t.is_group()) t.stream = normalized(t.stream);
    out.push(t);
  }
  return out;
}

// Gtest assertion: `actual` holds the tokens of the Rust text `expected` (spans ignored).
inline ::testing::AssertionResult reads_as(const host::TokenStream& actual, std::string_view expected) {
  const host::TokenStream want = host::lex_tokens(expected);
  if (host::same_tokens(normalized(actual), normalized(want))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got      `" << host::to_source(actual) << "`\nexpected `"
                                       << host::to_source(want) << "`";
}

inline ::testing::AssertionResult same_stream(const host::TokenStream& actual, const host::TokenStream& want) {
  if (host::same_tokens(normalized(actual), normalized(want))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got      `" << host::to_source(actual) << "`\nexpected `"
                                       << host::to_source(want) << "`";
}

// The tokens of the Rust text `text`, with `$name` (`$` then the name) standing for
// `tokens`, at any depth: an expected output around tokens that the test makes otherwise.
inline host::TokenStream filled(std::string_view text, std::string_view name,
                                host::TokenStream tokens) {
  std::function<host::TokenStream(host::TokenStream)> fill = [&](host::TokenStream in) {
    host::TokenBuilder out(host::test_arena());
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i].is_punct('$') && i + 1 < in.size() && in[i + 1].is_ident(host::str(name))) {
        out.append(tokens);
        ++i;
        continue;
      }
      host::TokenTree t = in[i];
      if (t.is_group()) t.stream = fill(t.stream);
      out.push(t);
    }
    return out.stream();
  };
  return fill(host::lex_tokens(text));
}

// Parsers as the test helpers take them.
inline syntax::Node* type_of(syntax::ParseStream& s) { return syntax::parse_type(s); }
inline syntax::Node* expr_of(syntax::ParseStream& s) { return syntax::parse_expr(s); }
inline syntax::Node* item_fn_of(syntax::ParseStream& s) { return syntax::parse_item_fn(s); }
inline syntax::Node* type_path_of(syntax::ParseStream& s) { return syntax::parse_path(s, syntax::PathStyle::Type); }

}  // namespace vesk::expand::tree_testing
