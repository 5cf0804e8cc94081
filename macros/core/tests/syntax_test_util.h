// Helpers for parser tests: lex a snippet, run one parse function over all of it, and check
// the round trip (printing gives back the very tokens, spans included).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/error.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"
#include "testing/lexer.h"
#include "testing/syntax_entries.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::syntax::testing {

using ParseFn = std::function<Node*(ParseStream&)>;

// Tokens and spans equal, recursively.
inline bool identical(host::TokenStream a, host::TokenStream b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const host::TokenTree& x = a[i];
    const host::TokenTree& y = b[i];
    if (!host::same_tokens(x, y) || !(x.span == y.span)) return false;
    if (x.is_group() && (!(x.open == y.open) || !(x.close == y.close) ||
                         !identical(x.stream, y.stream))) {
      return false;
    }
  }
  return true;
}

// The source is kept for the rest of the test program, so that the tree and what is
// printed from it may outlive the Parsed.
struct Parsed {
  const host::LexedSource& source;
  Node* node = nullptr;
};

// Parses all of `src` with `fn`; fails the test when it does not parse or round-trip.
inline Parsed parse_all(std::string_view src, const ParseFn& fn) {
  Parsed p{host::lex_kept(src), nullptr};
  ParseContext ctx(host::test_arena());
  ParseStream s(p.source.tokens, host::Span::call_site(), ctx);
  p.node = fn(s);
  if (!p.node || ctx.error || !s.check_empty()) {
    p.node = nullptr;
    ADD_FAILURE() << "`" << src << "` failed to parse: " << ctx.error.message() << " at column "
                  << p.source.location(ctx.error.span()).column;
    return p;
  }
  host::TokenStream printed = print(*p.node);
  EXPECT_TRUE(identical(printed, p.source.tokens))
      << "round trip of `" << src << "` gave `" << host::to_source(printed) << "`";
  return p;
}

// The parser's refusals of its two limits.
inline std::string too_deep_message() {
  return "nesting too deep: this input nests more than " + std::to_string(kMaxNesting) +
         " levels of syntax, the parser's limit";
}
inline std::string too_much_stack_message() {
  return "nesting too deep: parsing this input takes more than " +
         std::to_string(kMaxStackBytes >> 20) + " MiB of stack, the parser's limit";
}

struct Failure {
  std::string message;
  host::SourceLocation at;  // line 0 for the call-site span
};

// Parses all of `src` with `fn` and returns the error; fails the test when it parses.
inline Failure parse_error(std::string_view src, const ParseFn& fn) {
  host::LexedSource source = host::lex(src);
  ParseContext ctx(host::test_arena());
  ParseStream s(source.tokens, host::Span::call_site(), ctx);
  if (fn(s) && !ctx.error && s.check_empty()) {
    ADD_FAILURE() << "`" << src << "` parsed but should not";
    return Failure{};
  }
  return Failure{host::str(ctx.error.message()), source.location(ctx.error.span())};
}

// A malformed input, the exact message, and the column of the token it points at (0: the
// call site, where errors at the end of the input point).
struct ErrorCase {
  const char* src;
  const char* message;
  uint32_t column;
};

// Each case must fail to parse all of its input with `fn`, with its message at its column.
template <size_t N>
void expect_errors(const ErrorCase (&cases)[N], const ParseFn& fn) {
  for (const ErrorCase& c : cases) {
    Failure f = parse_error(c.src, fn);
    EXPECT_EQ(f.message, c.message) << c.src;
    EXPECT_EQ(f.at.column, c.column) << c.src;
  }
}

}  // namespace vesk::syntax::testing
