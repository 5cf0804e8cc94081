// The parser's two limits, kMaxNesting levels of syntax and kMaxStackBytes of stack: types
// and patterns nested as deep as the input may nest (4,096 delimiters) parse; one level
// past the depth limit, and anything that would take more stack, is refused with the
// message that names the limit; and a level's stack stays within what those limits allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "syntax/parse.h"
#include "syntax_test_util.h"

namespace vesk::syntax {
namespace {

std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Outcome {
  std::string message;  // "ok", or the error
  int depth = 0;        // the deepest level the guards saw
  size_t stack = 0;     // the most stack they saw in use
};

Outcome parse_with(const std::string& src, const testing::ParseFn& fn) {
  host::LexedSource lexed = host::lex(src);
  ParseContext ctx(host::test_arena());
  ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
  const Node* n = fn(s);
  Outcome o{"ok", ctx.deepest, ctx.deepest_stack};
  if (!n || !s.check_empty()) {
    o.message = host::str(ctx.error.message());
  } else if (!testing::identical(print(*n), lexed.tokens)) {
    o.message = "round trip differs";
  }
  return o;
}

Node* type_of(ParseStream& s) { return parse_type(s); }
Node* pat_of(ParseStream& s) { return parse_pat(s); }
Node* expr_of(ParseStream& s) { return parse_expr(s); }

// One `&` is one level, and the referenced `u8` one more: exactly at the limit the type
// and the pattern parse, one `&` more is refused.
TEST(ParserLimits, DepthLimitAtAndPast) {
  for (const testing::ParseFn& fn : {testing::ParseFn(type_of), testing::ParseFn(pat_of)}) {
    const Outcome at = parse_with(repeat("&", kMaxNesting - 1) + "u8", fn);
    EXPECT_EQ(at.message, "ok");
    EXPECT_EQ(at.depth, kMaxNesting);
    EXPECT_EQ(parse_with(repeat("&", kMaxNesting) + "u8", fn).message, testing::too_deep_message());
  }
}

// As deep as the lexer (like the compiler's bridge, entry/limits.h) lets delimiters nest.
TEST(ParserLimits, TypesAndPatternsNestedAsDeepAsTheInputMayParse) {
  const size_t n = host::kMaxLexNesting;
  struct Case {
    const char* open;
    const char* inner;
    const char* close;
    testing::ParseFn fn;
  };
  const Case cases[] = {
      {"(", "u8", ")", type_of},      {"[", "u8", "]", type_of},  {"[", "u8", "; 1]", type_of},
      {"(", "u8", ",)", type_of},     {"(", "x", ")", pat_of},    {"[", "x", "]", pat_of},
      {"S(", "x", ")", pat_of},       {"(", "x", ",)", pat_of},   {"S { a: ", "x", " }", pat_of},
      {"(a | ", "x", ")", pat_of},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    EXPECT_EQ(parse_with(repeat(c.open, n) + c.inner + repeat(c.close, n), c.fn).message, "ok");
  }
}

// Whatever would take more stack than the limit is refused, at any depth: here a parse that
// starts with almost all of it in use.
TEST(ParserLimits, StackLimitRefusesWhatWouldTakeMore) {
  host::LexedSource lexed = host::lex(repeat("(", 400) + "x" + repeat(")", 400));
  ParseContext ctx(host::test_arena());
  // As if the parse had begun this much higher up the stack (which grows down).
  ctx.stack_base += kMaxStackBytes - (16 << 10);
  ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
  EXPECT_EQ(parse_expr(s), nullptr);
  ASSERT_TRUE(ctx.error) << ctx.deepest_stack << " at depth " << ctx.deepest;
  EXPECT_EQ(host::str(ctx.error.message()), testing::too_much_stack_message());
  EXPECT_EQ(ctx.depth, 0);
}

// What a level of each kind costs, measured at two depths: types and patterns reach the
// depth limit within the stack limit (so that the depth limit is the one they meet), and
// expressions at least some thousands of levels.
TEST(ParserLimits, StackPerLevel) {
  struct Case {
    const char* what;
    const char* open;
    const char* inner;
    const char* close;
    testing::ParseFn fn;
    bool to_the_depth_limit;
  };
  const Case cases[] = {
      {"reference type", "&", "u8", "", type_of, true},
      {"parenthesised type", "(", "u8", ")", type_of, true},
      {"slice type", "[", "u8", "]", type_of, true},
      {"generic argument", "Option<", "u8", ">", type_of, true},
      {"Fn arguments", "Fn(", "u8", ")", type_of, true},
      {"tuple pattern", "(", "x", ",)", pat_of, true},
      {"tuple-struct pattern", "S(", "x", ")", pat_of, true},
      {"struct pattern", "S { a: ", "x", " }", pat_of, true},
      {"reference pattern", "&", "x", "", pat_of, true},
      {"parenthesised expression", "(", "x", ")", expr_of, false},
      {"call", "f(", "x", ")", expr_of, false},
      {"block", "{", "x", "}", expr_of, false},
      {"closure", "|| ", "x", "", expr_of, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome a = parse_with(repeat(c.open, 400) + c.inner + repeat(c.close, 400), c.fn);
    const Outcome b = parse_with(repeat(c.open, 800) + c.inner + repeat(c.close, 800), c.fn);
    ASSERT_EQ(a.message, "ok");
    ASSERT_EQ(b.message, "ok");
    const size_t per_level = (b.stack - a.stack) / static_cast<size_t>(b.depth - a.depth);
    std::printf("%-26s %4zu bytes of stack a level\n", c.what, per_level);
    if (c.to_the_depth_limit) {
      EXPECT_LE(per_level * kMaxNesting, kMaxStackBytes);
    } else {
      EXPECT_GE(kMaxStackBytes / per_level, 2000u);
    }
  }
}

}  // namespace
}  // namespace vesk::syntax
