// The argument loop: order of alternatives, repetition errors, commas, unrecognised input,
// the whole-stream check, the accessors and deep copy.
#include <gtest/gtest.h>

#include "attr/args.h"
#include "attr_test_util.h"
#include "syntax_test_util.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::attr {
namespace {

using testing::Case;
using testing::check_case;

TEST(AttrArgs, ArgumentLoop) {
  const Case cases[] = {
      {"", ""},
      {",,", ""},
      {"\"span name\"", "name=lit:\"span name\""},
      {"\"a\", $name = \"b\"", "error: expected only a single `name` argument"},
      {"name = \"a\" $\"b\"", "error: expected only a single `name` argument"},
      {"name = \"a\", $name = b", "error: expected only a single `name` argument"},
      // Unrecognised token trees: one warning each, a whole group counting as one.
      {"$foo", ""},
      {"$foo $= $1", ""},
      {"$foo $= \"x\"", "name=lit:\"x\""},
      {"$foo$(a, b)", ""},
      {"$my_name", ""},
      {"$Level $= $1", ""},
      {"$r#name $= $1", ""},
      {"skip_all$(x)", "skip_all"},
      {"$[a] $. $skipall", ""},
      // Commas are optional.
      {"skip_all level = \"info\"", "level=Info skip_all"},
      {",skip_all,,ret,", "skip_all ret()"},
      // Repetitions.
      {"target = \"a\", $target = T", "error: expected only a single `target` argument"},
      {"level = \"info\" $level = \"warn\"", "error: expected only a single `level` argument"},
      {"fields(a), $fields(b)", "error: expected only a single `fields` argument"},
      {"skip(), skip(a)", "skip={a}"},
      {"skip(a), $skip()", "error: expected only a single `skip` argument"},
      {"skip(), skip_all", "skip_all"},
      {"skip_all, $skip()", "error: expected either `skip` or `skip_all` argument"},
      {"skip(a) $skip_all", "error: expected either `skip` or `skip_all` argument"},
      {"skip_all, $skip_all", "error: expected only a single `skip_all` argument"},
      {"err, err(Debug)", "err(Debug)"},
      {"ret(Display), ret", "ret()"},
      {"err(level = \"warn\"), ret(Display), err", "err() ret(Display)"},
      // The first error ends the parse, even with warnings recorded before it.
      {"foo, level = 1, $level = 2", "error: expected only a single `level` argument"},
      // A value parser's error passes through unchanged.
      {"skip_all, name $\"x\"", "error: expected `=`"},
      {"target", "error: unexpected end of input, expected `=`"},
      // Tokens a nested parser left in a group are reported once everything parsed, but
      // an error of the parse itself comes first.
      {"err(level = 1, Debug$, x)", "error: unexpected token, expected `)`"},
      {"ret(Debug, level = 1 $x y), err(, Display x)", "error: unexpected token, expected `)`"},
      {"err(Debug, level = 1, x), level = \"bad\"",
       "error: unexpected end of input, unknown verbosity level, expected one of \"trace\", "
       "\"debug\", \"info\", \"warn\", or \"error\", or a number 1-5"},
      {"err $Debug", "err()"},
  };
  for (const Case& c : cases) check_case(c);
}

// `crate = path`: where generated code finds the library. The warning for unrecognised
// input does not list it (check_case compares that message).
TEST(AttrArgs, CratePath) {
  const Case cases[] = {
      {"crate = my_facade::vesk", "crate=my_facade :: vesk"},
      {"crate = ::diag, level = 1", "level=Trace crate=:: diag"},
      {"$foo, crate = crate::reexported", "crate=crate :: reexported"},
      {"crate = «my::vesk»", "crate=my :: vesk"},
      {"crate = a, $crate = b", "error: expected only a single `crate` argument"},
      {"crate $vesk", "error: expected `=`"},
      {"crate = $1", "error: expected identifier"},
      {"crate =", "error: unexpected end of input, expected identifier"},
      // Generic arguments are no part of a module path; they are left to the argument loop.
      {"crate = a$:$:$<$b$>", "crate=a"},
  };
  for (const Case& c : cases) check_case(c);
}

// These cases need the expression parser.
TEST(AttrArgs, ExpressionArguments) {
  const Case cases[] = {
      {"target = \"a\", parent = p", "target=lit:\"a\" parent=p"},
      {"parent = a, $parent = b", "error: expected only a single `parent` argument"},
      {"follows_from = a, $follows_from = b",
       "error: expected only a single `follows_from` argument"},
      {"parent = None, follows_from = [a, b]", "parent=None follows_from=[a , b]"},
      {"parent = a, $b", "parent=a"},  // the expression ends at the comma
      {"parent = f(x, y).z, follows_from = causes", "parent=f (x , y) . z follows_from=causes"},
      {"parent $p", "error: expected `=`"},
  };
  for (const Case& c : cases) check_case(c);
}

TEST(AttrArgs, KeywordsMatchTheWholeIdentifier) {
  const host::LexedSource src = host::lex("skip_all skip Level r#level level");
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(src.tokens, host::Span::call_site(), ctx);
  EXPECT_FALSE(kw::skip::peek(s));
  EXPECT_TRUE(kw::skip_all::peek(s));
  s.skip();
  EXPECT_FALSE(kw::skip_all::peek(s));
  EXPECT_TRUE(kw::skip::peek(s));
  s.skip();
  EXPECT_FALSE(kw::level::peek(s));  // case counts
  s.skip();
  EXPECT_FALSE(kw::level::peek(s));  // a raw identifier is not the keyword
  host::Span span;
  EXPECT_FALSE(kw::parse_keyword(s, kw::level::word(), span)) << "parsed `level` at `r#level`";
  EXPECT_EQ(ctx.error.message(), "expected `level`");
  EXPECT_EQ(src.location(ctx.error.span()).column, 21u);
  s.skip();
  ASSERT_TRUE(kw::parse_keyword(s, kw::level::word(), span));
  EXPECT_EQ(span, src.tokens[4].span);
  syntax::ParseContext at_end(host::test_arena());
  syntax::ParseStream empty(host::TokenStream(), host::Span::call_site(), at_end);
  EXPECT_FALSE(kw::err::parse(empty)) << "parsed `err` at the end";
  EXPECT_EQ(at_end.error.message(), "unexpected end of input, expected `err`");
  EXPECT_EQ(at_end.error.span(), host::Span::call_site());
  EXPECT_EQ(kw::follows_from::description(), "`follows_from`");
  EXPECT_EQ(kw::skip_all::description(), "`skip_all`");
}

TEST(AttrArgs, AccessorDefaults) {
  const InstrumentArgs none;
  EXPECT_EQ(level(none).kind, Level::Kind::Info);
  const host::TokenStream printed = print(host::test_arena(), level(none), testing::vesk());
  EXPECT_TRUE(host::same_tokens(printed, host::lex_tokens("::vesk::Level::INFO")));
  const host::TokenStream t = target(host::test_arena(), none);
  EXPECT_TRUE(host::same_tokens(t, host::lex_tokens("::core::module_path!()")));
  ASSERT_EQ(t.size(), 8u);
  for (const host::TokenTree& tree : t) EXPECT_EQ(tree.span, host::Span::call_site());
  EXPECT_EQ(t[7].open, host::Span::call_site());
  EXPECT_EQ(t[7].close, host::Span::call_site());

  // An identifier target is taken as written: only the identifier itself.
  const host::LexedSource ident = host::lex("target = T, level = 5");
  const InstrumentArgs given = testing::parsed_args(ident.tokens);
  const host::TokenStream tt = target(host::test_arena(), given);
  ASSERT_EQ(tt.size(), 1u);
  EXPECT_EQ(tt[0].text, "T");
  EXPECT_EQ(tt[0].span, ident.tokens[2].span);
  EXPECT_EQ(level(given).kind, Level::Kind::Error);
}

// Every kept token keeps the span the user wrote it with.
TEST(AttrArgs, KeptTokensKeepTheirSpans) {
  const host::LexedSource src =
      host::lex("\"n\", target = \"t\", skip(a, b), fields(x.y = 1,), parent = p.q");
  const InstrumentArgs args = testing::parsed_args(src.tokens);
  const host::TokenStream& t = src.tokens;
  EXPECT_EQ(args.name->token->span, t[0].span);
  EXPECT_EQ(args.target->token->span, t[4].span);
  std::vector<host::Span> skip_spans;
  for (const host::TokenTree* id : args.skips) skip_spans.push_back(id->span);
  ASSERT_EQ(skip_spans.size(), 2u);
  EXPECT_EQ(skip_spans[0], t[7].stream[0].span);
  EXPECT_EQ(skip_spans[1], t[7].stream[2].span);
  ASSERT_EQ(args.fields->items.size(), 1u);
  const Fields::Item& item = args.fields->items[0];
  EXPECT_TRUE(syntax::testing::identical(item.field.name, [&] {
    host::TokenBuilder s(host::test_arena());
    for (size_t i = 0; i < 3; ++i) s.push(t[10].stream[i]);
    return s.stream();
  }()));
  EXPECT_EQ(item.comma->span, t[10].stream[5].span);
  host::TokenBuilder written(host::test_arena());
  for (size_t i = 14; i < t.size(); ++i) written.push(t[i]);
  EXPECT_TRUE(syntax::testing::identical(syntax::print_regrouped(*args.parent), written));
}

// A copy owns its own trees: changing the copy leaves the original alone.
TEST(AttrArgs, CopyIsDeep) {
  const host::LexedSource src = host::lex("parent = p, fields(a = b), foo, level = Level::WARN");
  const InstrumentArgs original = testing::parsed_args(src.tokens);
  InstrumentArgs copy = original.copy(host::test_arena());

  struct Rename : syntax::VisitorMut {
    void visit_ident(const host::TokenTree*& ident) override {
      host::TokenTree renamed = *ident;
      renamed.text = "renamed";
      ident = host::test_arena().make(renamed);
    }
  } rename;
  rename.walk(*copy.parent);
  rename.walk(*copy.fields->items[0].field.value);
  rename.walk(*copy.level->path);
  copy.input_warnings.clear();

  EXPECT_EQ(host::to_source(syntax::print_regrouped(*original.parent)), "p");
  EXPECT_EQ(host::to_source(syntax::print_regrouped(*original.fields->items[0].field.value)), "b");
  EXPECT_EQ(host::to_source(print(host::test_arena(), *original.level, testing::vesk())), "Level :: WARN");
  EXPECT_EQ(host::to_source(syntax::print_regrouped(*copy.parent)), "renamed");
  EXPECT_EQ(original.input_warnings.size(), 1u);
}

}  // namespace
}  // namespace vesk::attr
