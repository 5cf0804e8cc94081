// The value parsers: levels, field declarations, name/target/skip values, event options;
// and how levels and fields print.
#include <gtest/gtest.h>

#include "attr/args.h"
#include "attr_test_util.h"
#include "testing/to_source.h"

namespace vesk::attr {
namespace {

using testing::Case;
using testing::check_case;

// The message for a literal or number that was read but names no level. It is a macro so that it
// can be pasted onto a neighbouring string literal, such as the `error: ` prefix in the tables.
#define UNKNOWN_LEVEL                                                                     \
  "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or " \
  "\"error\", or a number 1-5"
// The message for a token that cannot begin a level at all; here the error points at that token,
// not past it.
#define LEVEL_LOOKAHEAD "expected one of: string literal, integer literal, identifier"

// Guards the expected text itself, which is easy to get wrong with its nested escapes: five quoted
// level names give 5 * 2 = 10 quotes and no backslash.
TEST(AttrLevel, UnknownLevelMessageHasTenPlainQuotes) {
  const std::string msg = UNKNOWN_LEVEL;
  EXPECT_EQ(std::count(msg.begin(), msg.end(), '"'), 10);
  EXPECT_EQ(msg.find('\\'), std::string::npos);
}

TEST(AttrLevel, Values) {
  // A literal is consumed before its value is judged, so an unknown level is reported at the token
  // after it. With nothing after it the message gains `unexpected end of input, ` and points at
  // the call site, or at the closing parenthesis inside `err(...)`. Names ignore case but are not
  // trimmed, so `" info"` fails. Numbers count by value, whatever their base, underscores or
  // suffix: `0b100` is 4, hence Warn.
  const Case cases[] = {
      {"level = \"INFO\"", "level=Info"},
      {"level = \"Info\"", "level=Info"},
      {"level = \"info\"", "level=Info"},
      {"level = \"tRaCe\", ", "level=Trace"},
      {"level = \"\\x64ebug\"", "level=Debug"},  // the value after escapes counts
      {"level = r#\"Warn\"#", "level=Warn"},
      {"level = \"ERROR\"", "level=Error"},
      {"level = 1", "level=Trace"},
      {"level = 2", "level=Debug"},
      {"level = 3_u8", "level=Info"},
      {"level = 0b100", "level=Warn"},
      {"level = 5", "level=Error"},
      {"level = 0x5", "level=Error"},
      {"level = 0o0_4usize", "level=Warn"},
      {"level = \"information\"", "error: unexpected end of input, " UNKNOWN_LEVEL},
      {"level = \" info\"", "error: unexpected end of input, " UNKNOWN_LEVEL},
      {"level = \"info \"$, name = \"x\"", "error: " UNKNOWN_LEVEL},
      {"level = \"verbose\"$, name = \"x\"", "error: " UNKNOWN_LEVEL},
      {"level = \"verbose\" $skip_all", "error: " UNKNOWN_LEVEL},
      {"level = 0", "error: unexpected end of input, " UNKNOWN_LEVEL},
      {"level = 6$,", "error: " UNKNOWN_LEVEL},
      // 2^64 + 3 does not fit in 64 bits and must not wrap around to 3.
      {"level = 18446744073709551619", "error: unexpected end of input, " UNKNOWN_LEVEL},
      {"level = $-1", "error: " LEVEL_LOOKAHEAD},
      {"level = $1.5", "error: " LEVEL_LOOKAHEAD},
      {"level = $::x", "error: " LEVEL_LOOKAHEAD},
      {"level = $self", "error: " LEVEL_LOOKAHEAD},
      {"level = $_", "error: " LEVEL_LOOKAHEAD},
      {"level = $b\"info\"", "error: " LEVEL_LOOKAHEAD},
      {"level =", "error: unexpected end of input, " LEVEL_LOOKAHEAD},
      {"level $\"info\"", "error: expected `=`"},
      {"level", "error: unexpected end of input, expected `=`"},
      {"err(level = \"bad\"$)", "error: unexpected end of input, " UNKNOWN_LEVEL},
      {"err(level = $)", "error: unexpected end of input, " LEVEL_LOOKAHEAD},
  };
  // An ASSERT that fails inside check_case leaves only that call, so the remaining rows still run.
  for (const Case& c : cases) check_case(c);
}

// These cases need the path parser.
TEST(AttrLevel, Paths) {
  // A path is kept as written and not resolved: `Level::DEBUG` stays a path instead of becoming
  // the Debug kind, and `MY_LEVEL` passes whatever it may refer to. A raw identifier can start a
  // path, though a plain keyword such as `self` is refused.
  const Case cases[] = {
      {"level = Level::DEBUG", "level=path:Level :: DEBUG"},
      {"level = vesk::Level::WARN, name = \"x\"",
       "level=path:vesk :: Level :: WARN name=lit:\"x\""},
      {"level = MY_LEVEL", "level=path:MY_LEVEL"},
      {"level = r#type", "level=path:r#type"},
  };
  for (const Case& c : cases) check_case(c);
}

// The fixed levels print as paths below the library path passed in, here the default `::vesk`.
TEST(AttrLevel, PrintsVeskConstantsAtTheCallSite) {
  const struct {
    Level::Kind kind;
    const char* path;
  } cases[] = {
      {Level::Kind::Trace, "::vesk::Level::TRACE"}, {Level::Kind::Debug, "::vesk::Level::DEBUG"},
      {Level::Kind::Info, "::vesk::Level::INFO"},   {Level::Kind::Warn, "::vesk::Level::WARN"},
      {Level::Kind::Error, "::vesk::Level::ERROR"},
  };
  for (const auto& c : cases) {
    const host::TokenStream out = print(host::test_arena(), Level::of(c.kind), testing::vesk());
    EXPECT_TRUE(host::same_tokens(out, host::lex_tokens(c.path))) << host::to_source(out);
    // Each `::` is two punctuation tokens, so three separators and three names make 3 * 2 + 3 = 9.
    ASSERT_EQ(out.size(), 9u);
    for (const host::TokenTree& t : out) EXPECT_EQ(t.span, host::Span::call_site());
    // The first colon must be joint with the second for the pair to read as `::`; the second
    // stands alone before the name.
    EXPECT_EQ(out[0].spacing, host::Spacing::Joint);
    EXPECT_EQ(out[1].spacing, host::Spacing::Alone);
  }
}

TEST(AttrLevel, IsLevelReadsTheValue) {
  const host::LexedSource src = host::lex("3 0x3 3_u8 0b11i64 4 99999999999999999999");
  const host::TokenStream& t = src.tokens;
  // The first four tokens all write the value 3, in different bases and with different suffixes.
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(is_level(t[i], 3)) << t[i].text;
  EXPECT_FALSE(is_level(t[4], 3));
  EXPECT_FALSE(is_level(t[5], 3));
  // 99999999999999999999 - 5 * 2^64 = 7766279631452241919, so a reader that let the sum wrap
  // around would wrongly match here.
  EXPECT_FALSE(is_level(t[5], 7766279631452241919u));  // the value modulo 2^64
}

TEST(AttrFields, Declarations) {
  // A bare name prints with the `Empty` value, while a name behind `?` or `%` prints without any
  // value. One trailing comma is allowed and is printed again, but a leading comma is an error.
  // When the list ends too early inside the parentheses, the error points at the closing one.
  const Case cases[] = {
      {"fields()", "fields=[]"},
      {"fields(a)", "fields=[a = :: vesk :: field :: Empty]"},
      {"fields(a, b.c)",
       "fields=[a = :: vesk :: field :: Empty , b . c = :: vesk :: field :: Empty]"},
      {"fields(?a)", "fields=[? a]"},
      {"fields(%a.b,)", "fields=[% a . b ,]"},
      {"fields(a $b)", "error: expected `,`"},
      {"fields(?a $%b)", "error: expected `,`"},
      {"fields(a.$)", "error: unexpected end of input, expected ident"},
      {"fields(a.$.b)", "error: expected ident"},
      {"fields($1 = 2)", "error: expected ident"},
      {"fields(?$)", "error: unexpected end of input, expected ident"},
      {"fields($, a)", "error: expected ident"},
      {"fields $[a]", "error: expected parentheses"},
      {"fields", "error: unexpected end of input, expected parentheses"},
  };
  for (const Case& c : cases) check_case(c);
}

// These cases need the expression parser.
TEST(AttrFields, DeclarationsWithValues) {
  // A `?` or `%` before the name moves to the value when there is one, unless the value has its
  // own: `%a = ?b` prints `a = ? b`. Commas inside a nested group do not end a value, so `f(1, 2)`
  // stays whole. Keywords are accepted as parts of a field name.
  const Case cases[] = {
      {"fields(a = 1, b.c = \"x\",)", "fields=[a = 1 , b . c = \"x\" ,]"},
      {"fields(?a = b)", "fields=[a = ? b]"},
      {"fields(a = ?b)", "fields=[a = ? b]"},
      {"fields(%a = ?b)", "fields=[a = ? b]"},
      {"fields(a = %b.len())", "fields=[a = % b . len ()]"},
      {"fields(type = 1, self.r#fn = x)", "fields=[type = 1 , self . r#fn = x]"},
      {"fields(a = f(1, 2), b)", "fields=[a = f (1 , 2) , b = :: vesk :: field :: Empty]"},
  };
  for (const Case& c : cases) check_case(c);
}

TEST(AttrFields, PrintedTokensCarryTheirSpans) {
  const host::LexedSource src = host::lex("fields(?a.b, c,)");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  // Token 0 is `fields` and token 1 its group, so `in` holds the seven tokens between the
  // parentheses.
  const host::TokenStream& in = src.tokens[1].stream;
  const host::TokenStream out = print(host::test_arena(), *args.fields, testing::vesk());
  // `?` (not kept: call site), `a` `.` `b` (source), `,` (source), `c` (source), `=`,
  // `::vesk::field::Empty` (call site), `,` (source).
  ASSERT_EQ(out.size(), 17u) << host::to_source(out);
  EXPECT_EQ(out[0].span, host::Span::call_site());
  EXPECT_EQ(out[1].span, in[1].span);
  EXPECT_EQ(out[2].span, in[2].span);
  EXPECT_EQ(out[3].span, in[3].span);
  EXPECT_EQ(out[4].span, in[4].span);
  EXPECT_EQ(out[5].span, in[5].span);
  // Output 6 is the added `=` and 7 to 15 are the nine tokens of the `Empty` path. Up to here
  // input and output indices agree; the ten added tokens put the last comma, `in[6]`, at 16.
  for (size_t i = 6; i < 16; ++i) EXPECT_EQ(out[i].span, host::Span::call_site()) << i;
  EXPECT_EQ(out[16].span, in[6].span);
  const Field& ab = args.fields->items[0].field;
  EXPECT_EQ(ab.first_ident().text, "a");
  EXPECT_EQ(ab.last_ident().text, "b");
}

TEST(AttrValues, NameTargetAndSkip) {
  // `name` and `target` refuse keywords unless they are raw, whereas `skip` accepts them, so
  // `skip(self, type)` parses. A byte string is not taken as a string literal and fails as a
  // missing identifier. A repeated skip is reported at its second occurrence, and `r#a` repeats
  // `a`.
  const Case cases[] = {
      {"name = \"x\"", "name=lit:\"x\""},
      {"name = r#\"a \\ \"b\"#", "name=lit:r#\"a \\ \"b\"#"},  // printed exactly as written
      {"name = \"\\u{41}\"", "name=lit:\"\\u{41}\""},
      {"name = N", "name=ident:N"},
      {"name = r#type", "name=ident:r#type"},
      {"name = $self", "error: expected identifier, found keyword `self`"},
      {"name = $_", "error: expected identifier, found keyword `_`"},
      {"name = $42", "error: expected identifier"},
      {"name = $b\"x\"", "error: expected identifier"},
      {"name =", "error: unexpected end of input, expected identifier"},
      {"name $N", "error: expected `=`"},
      {"target = \"std::fmt\"", "target=lit:\"std::fmt\""},
      {"target = T", "target=ident:T"},
      {"target = $crate", "error: expected identifier, found keyword `crate`"},
      {"skip()", ""},
      {"skip(a, b,)", "skip={a,b}"},
      {"skip(self, type)", "skip={self,type}"},
      {"skip(a, $a)", "error: tried to skip the same field twice"},
      {"skip(r#a, $a)", "error: tried to skip the same field twice"},
      {"skip(a, a $b)", "error: expected `,`"},  // the list is read before names compare
      {"skip(a $b)", "error: expected `,`"},
      {"skip($1)", "error: expected ident"},
      {"skip(a, $,)", "error: expected ident"},
      {"skip $[a]", "error: expected parentheses"},
      {"skip", "error: unexpected end of input, expected parentheses"},
  };
  for (const Case& c : cases) check_case(c);
}

TEST(AttrValues, SkipsCompareByText) {
  const host::LexedSource src = host::lex("skip(b, r#a, self)");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  EXPECT_TRUE(args.skips.contains("a"));
  EXPECT_TRUE(args.skips.contains("self"));
  // Lookup also takes an identifier token, and its span plays no part: this one has a default
  // span, not that of the `b` in the source.
  EXPECT_TRUE(args.skips.contains(host::TokenTree::ident("b", host::Span{})));
  EXPECT_FALSE(args.skips.contains("c"));
  EXPECT_FALSE(args.skips.contains("B"));
  EXPECT_EQ(args.skips.size(), 3u);
}

TEST(AttrEvents, Options) {
  // The rows show room for two options around one comma. `err(, Debug)` leaves the first empty,
  // and whatever follows the second is left over and fails with `expected )`, as in `err(level =
  // 1, Debug, x)`. A trailing comma is fine after a level but not after a format mode. The picture
  // puts the level first, whichever order was written. Without parentheses the options are empty,
  // and the next token becomes a warning of the outer argument loop.
  const Case cases[] = {
      {"err", "err()"},
      {"err()", "err()"},
      {"err(Debug)", "err(Debug)"},
      {"ret(Display)", "ret(Display)"},
      {"err($debug)", "error: unknown event formatting mode, expected either `Debug` or `Display`"},
      {"ret($r#Debug)",
       "error: unknown event formatting mode, expected either `Debug` or `Display`"},
      {"err(level = \"warn\")", "err(level=Warn)"},
      {"err(level = \"warn\", Debug)", "err(level=Warn,Debug)"},
      {"err(Debug, level = \"warn\")", "err(level=Warn,Debug)"},
      {"err(Debug, $Display)", "error: expected only a single format argument"},
      {"err(Debug,$)", "error: unexpected end of input, expected only a single format argument"},
      {"err(Debug, $42)", "error: expected only a single format argument"},
      {"err(level = 1,)", "err(level=Trace)"},
      {"err(,)", "err()"},
      {"err(, Debug)", "err(Debug)"},
      {"err(level = 1, $level = 2)", "error: expected only a single `level` argument"},
      {"err($42)", "error: expected `,` or `)`"},
      {"err($self)", "error: expected `,` or `)`"},
      {"err(level = 1 $Debug)", "error: expected `,` or `)`"},
      {"err(Debug $level = 1)", "error: expected `,` or `)`"},
      {"err(level = 1, Debug$, x)", "error: unexpected token, expected `)`"},
      {"ret(Debug, level = 2 $x)", "error: unexpected token, expected `)`"},
      {"err(, $,)", "error: unexpected token, expected `)`"},
      {"err $Debug", "err()"},
      {"ret $[Debug]", "ret()"},
  };
  for (const Case& c : cases) check_case(c);
}

TEST(AttrEvents, LevelAccessorFallsBackToTheGivenLevel) {
  const host::LexedSource src = host::lex("err, ret(level = \"debug\"), level = Some::PATH");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  // `err` was written without a level, so the fallback comes back; `ret` has its own, which wins
  // over the same fallback.
  EXPECT_EQ(level(*args.err_event, Level::of(Level::Kind::Error)).kind, Level::Kind::Error);
  EXPECT_EQ(level(*args.ret_event, Level::of(Level::Kind::Error)).kind, Level::Kind::Debug);
  // The default is returned as given, a path with its own tokens and spans.
  const Level fallback = level(*args.err_event, level(args));
  EXPECT_EQ(host::to_source(print(host::test_arena(), fallback, testing::vesk())), "Some :: PATH");
  // Token 7 is `Some`: `err`, a comma, `ret`, its group, a comma, `level` and `=` take 0 to 6.
  EXPECT_EQ(print(host::test_arena(), fallback, testing::vesk())[0].span, src.tokens[7].span);
}

}  // namespace
}  // namespace vesk::attr
