// Argument values that a declarative macro passed on as fragments: each arrives in an
// invisible group (`«...»` in the cases), which every value parser reads through, keeping
// the tokens and spans inside it.
#include <gtest/gtest.h>

#include "attr/args.h"
#include "attr_test_util.h"
#include "syntax_test_util.h"

namespace vesk::attr {
namespace {

using testing::Case;
using testing::check_case;

#define UNKNOWN_LEVEL                                                                     \
  "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or " \
  "\"error\", or a number 1-5"

TEST(AttrFragments, ValuesReadThroughInvisibleGroups) {
  const Case cases[] = {
      // `$l:literal`, `$l:expr` and `$l:path` as levels, also through two macros.
      {R"(level = «"debug"»)", "level=Debug"},
      {"level = «3»", "level=Info"},
      {"level = «Level::WARN»", "level=path:Level :: WARN"},
      {R"(level = ««"error"»»)", "level=Error"},
      {R"(err(level = «"warn"»), ret(level = «1», «Display»))",
       "err(level=Warn) ret(level=Trace,Display)"},
      {"err(«Debug»)", "err(Debug)"},
      // `name`, `target`: a string literal or an identifier inside.
      {R"(name = «"span name"», target = «"a::b"»)", R"(name=lit:"span name" target=lit:"a::b")"},
      {"name = «NAME», target = ««TARGET»»", "name=ident:NAME target=ident:TARGET"},
      // Names in `skip(...)` and `fields(...)`, and expressions, which keep their grouping.
      {"skip(«a», b)", "skip={a,b}"},
      {"fields(«a» = «1 + 2» * 2)", "fields=[a = (1 + 2) * 2]"},
      {"parent = «p», follows_from = «causes»", "parent=(p) follows_from=(causes)"},
      // Whole arguments (`$m:meta`), and a bare string literal naming the span.
      {R"(«level = "debug"», «skip_all»)", "level=Debug skip_all"},
      {R"(«"span name"»)", R"(name=lit:"span name")"},
      {"«fields(a)», «err(Debug)»", "fields=[a = :: vesk :: field :: Empty] err(Debug)"},
      // Unrecognised input inside one warns as it would in place.
      {"«$foo»", ""},
  };
  for (const Case& c : cases) check_case(c);
}

// The value comes out of the group: its own tokens, with their spans.
TEST(AttrFragments, ValuesKeepTheTokensInsideTheGroup) {
  const host::LexedSource src = host::lex(testing::mark_fragments(R"(level = «Level::WARN», name = «"n"»)"));
  const host::TokenStream tokens = testing::fold_fragments(src.tokens);
  const InstrumentArgs args = testing::parsed_args(tokens);
  const host::TokenStream level = print(host::test_arena(), *args.level, testing::vesk());
  const host::TokenStream& written_level = tokens[2].stream;
  EXPECT_TRUE(syntax::testing::identical(level, written_level));
  EXPECT_TRUE(host::same_tokens(*args.name->token, tokens[6].stream[0]));
  EXPECT_EQ(args.name->token->span, tokens[6].stream[0].span);
}

TEST(AttrFragments, ErrorsPointAsTheyWouldInPlace) {
  const Case cases[] = {
      // Past the value: at the token after the group, or the end of the enclosing group.
      {R"(level = «"verbose"»$, name = "x")", "error: " UNKNOWN_LEVEL},
      {R"(err(level = «9»$))", "error: unexpected end of input, " UNKNOWN_LEVEL},
      // At a token inside the group.
      {"level = «$-1»",
       "error: expected one of: string literal, integer literal, identifier"},
      {"name = «$self»", "error: expected identifier, found keyword `self`"},
      {"name = «a$.b»", "error: unexpected token"},
      {"skip(«$1»)", "error: expected ident"},
      {"err(«$debug»)", "error: unknown event formatting mode, expected either `Debug` or `Display`"},
      {R"(«name = "a"», $name = "b")", "error: expected only a single `name` argument"},
  };
  for (const Case& c : cases) check_case(c);
}

}  // namespace
}  // namespace vesk::attr
