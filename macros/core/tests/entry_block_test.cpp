// The entry of impl blocks and traits: what is handed back as written (tokens and spans),
// the qualified names, members that do not read, argument errors and the limit.
#include <gtest/gtest.h>

#include <string>

#include "entry/limits.h"
#include "expand_test_util.h"
#include "syntax_test_util.h"
#include "testing/parse_file.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::expand::testing {
namespace {

// The body group of the output's block: its last tree.
TokenStream block_body(const TokenStream& out) {
  if (out.empty() || !out.back().is_group(host::Delimiter::Brace)) {
    ADD_FAILURE() << "no block body in " << host::to_source(out);
    return {};
  }
  return out.back().stream;
}

// The `function:` strings of every span of an expansion, in order.
std::vector<std::string> functions(const TokenStream& out) {
  std::vector<std::string> names;
  for (const TokenStream& span : macro_args(out, "span")) {
    if (span.size() > 2 && span[0].is_ident("function") && span[1].is_punct(':')) {
      names.push_back(host::str(span[2].text));
    }
  }
  return names;
}

TEST(EntryBlock, MembersWithoutABodyToInstrumentComeBackAsWritten) {
  const Call c = expand(R"rs(#[instrument(level = "debug")]
impl<T> S<T> where T: Copy {
    #![allow(dead_code)]
    const C: u8 = { 1 };
    type A = Vec<T>;
    fn declared(&self);
    const fn constant() -> u8 { 1 }
    #[skip_instrument] #[inline] fn skipped(&self) { body() }
    m! { fn hidden() {} }
    n!();
})rs");
  // Everything but the marker, spans included: the head, the inner attribute and each member.
  const TokenStream body = c.item.back().stream;
  ASSERT_EQ(c.out.size(), c.item.size());
  EXPECT_TRUE(syntax::testing::identical(c.out.sub(0, c.out.size() - 1), c.item.sub(0, c.item.size() - 1)));
  EXPECT_TRUE(c.out.back().open == c.item.back().open);
  EXPECT_TRUE(c.out.back().close == c.item.back().close);
  TokenBuilder expected(host::test_arena());
  for (size_t i = 0; i < body.size(); ++i) {
    const bool marker = body[i].is_punct('#') && i + 1 < body.size() &&
                        body[i + 1].is_group(host::Delimiter::Bracket) &&
                        body[i + 1].stream[0].is_ident("skip_instrument");
    if (marker) {
      ++i;
      continue;
    }
    expected.push(body[i]);
  }
  EXPECT_TRUE(syntax::testing::identical(block_body(c.out), expected.stream()))
      << host::to_source(c.out);
}

TEST(EntryBlock, FunctionsAreQualifiedByTheirOwner) {
  struct Case {
    const char* block;
    const char* function;
  };
  const Case cases[] = {
      {"impl S { fn f(&self) {} }", "S::f"},
      {"impl<T> Vec<T> { fn f(&self) {} }", "Vec::f"},
      {"impl<T: Clone> Tr<T> for a::b::C<T, 3> where T: Send { fn f(&self) {} }", "a::b::C::f"},
      {"unsafe impl Send for ::std::Thing { fn r#type() {} }", "std::Thing::r#type"},
      {"impl<'a> Tr for &'a [u8] { fn f(&self) {} }", "&'a [u8]::f"},
      {"impl dyn Tr + Send { fn f(&self) {} }", "dyn Tr + Send::f"},
      // The words that root a path would follow the module path: `shop::crate::m::S::f`.
      {"impl crate::m::S { fn f(&self) {} }", "m::S::f"},
      {"impl super::super::S { fn f(&self) {} }", "S::f"},
      {"impl Tr for self::S { fn f(&self) {} }", "S::f"},
      {"impl<T, const N: usize> Tr for [T; N] { fn f(&self) {} }", "[T; N]::f"},
      {"impl Tr for (A, B) { fn f(&self) {} }", "(A, B)::f"},
      {"impl<T> Tr for <T as It>::Item { fn f(&self) {} }", "<T as It>::Item::f"},
      {"pub(crate) unsafe trait Shape<X>: Send where X: Copy { fn f(&self) {} }", "Shape::f"},
      {"default impl<T> Tr for T { fn f(&self) {} }", "T::f"},
  };
  for (const Case& k : cases) {
    const Call c = expand(std::string("#[instrument] ") + k.block);
    const std::vector<std::string> names = functions(c.out);
    ASSERT_EQ(names.size(), 1u) << k.block << "\n" << host::to_source(c.out);
    EXPECT_EQ(names[0], std::string("\"") + k.function + "\"") << k.block;
  }
}

TEST(EntryBlock, FunctionsOnTheirOwnKeepTheirTokens) {
  // No `function:` for a function under the attribute itself: its tokens are as they were.
  const Call c = expand("#[instrument] fn f(a: u32) {}");
  EXPECT_TRUE(same_as(span_macro(c.out),
                      R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a,)"));
}

TEST(EntryBlock, AMemberThatDoesNotReadLeavesTheRestToTheCompiler) {
  const Call c = expand(R"rs(#[instrument]
impl S {
    fn before(&self) {}
    fn broken(&self) -> {}
    fn after(&self) {}
})rs");
  const TokenStream body = block_body(c.out);
  EXPECT_EQ(macro_args(c.out, "span").size(), 1u) << host::to_source(c.out);
  // From `fn broken` on, the trees are the input's, spans included.
  const TokenStream input = c.item.back().stream;
  size_t broken = 0;
  while (broken < input.size() && !input[broken].is_ident("broken")) ++broken;
  ASSERT_GT(broken, 0u);
  const size_t rest = input.size() - (broken - 1);
  EXPECT_TRUE(syntax::testing::identical(body.sub(body.size() - rest), input.sub(broken - 1)));
}

TEST(EntryBlock, ArgumentErrorsComeOnceBeforeTheBlock) {
  const Call c = expand(R"rs(#[instrument(skip(a, a))]
impl S {
    fn f(&self, a: u8) {}
    fn g(&self, a: u8) {}
    #[vesk::instrument] fn own(&self) {}
    #[vesk::skip_instrument] fn skipped(&self) {}
})rs");
  ASSERT_FALSE(c.out.empty());
  EXPECT_TRUE(c.out.back().is_group(host::Delimiter::Brace));
  EXPECT_EQ(macro_args(c.out, "compile_error").size(), 1u) << host::to_source(c.out);
  // Only the function with an attribute of its own has a span; the marker is gone.
  const std::vector<TokenStream> spans = macro_args(c.out, "span");
  ASSERT_EQ(spans.size(), 1u) << host::to_source(c.out);
  EXPECT_NE(host::to_source(spans[0]).find("\"own\""), std::string::npos);
  EXPECT_EQ(host::to_source(c.out).find("skip_instrument"), std::string::npos);
}

// A `skip` name that no function of the block has is an error at it, once; one that some
// function has is none, and a block whose macro call may write more functions is not judged.
TEST(EntryBlock, ASkipOfNoFunctionsParameterIsAnError) {
  struct Case {
    const char* src;
    size_t errors;
  };
  const Case cases[] = {
      {"#[instrument(skip(pasword))] impl S { fn a(&self, password: &str) {} fn b() {} }", 1},
      {"#[instrument(skip(password))] impl S { fn a(&self, password: &str) {} fn b() {} }", 0},
      {"#[instrument(skip(x))] impl S { #[skip_instrument] fn a(x: u8) {} }", 0},
      {"#[instrument(skip(y))] impl S { fn a((x, y): (u8, u8)) {} }", 0},
      {"#[instrument(skip(x))] impl S { fn a() {} m!(); }", 0},
      {"#[instrument(skip(x, y))] trait T { fn a(&self, x: u8); }", 2},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    EXPECT_EQ(macro_args(c.out, "compile_error").size(), k.errors)
        << k.src << "\n" << host::to_source(c.out);
  }
}

// A function's own attribute or marker under `cfg_attr` splits it into a copy for each
// outcome of the predicate, so that neither has two spans; nested ones split again, up to
// a bound past which the function is one error.
TEST(EntryBlock, AnOwnAttributeUnderCfgAttrSplitsTheFunction) {
  struct Case {
    const char* function;
    std::vector<std::string> cfgs;  // the `cfg` of each copy, in order
    size_t spans;
  };
  const Case cases[] = {
      {"#[cfg_attr(feature = \"x\", vesk::instrument(ret))] fn f(&self) {}",
       {"cfg (feature = \"x\")", "cfg (not (feature = \"x\"))"}, 2},
      {"#[cfg_attr(test, inline, skip_instrument)] fn f(&self) {}",
       {"cfg (test)", "cfg (not (test))"}, 1},
      {"#[cfg_attr(a, cfg_attr(b, skip_instrument))] fn f(&self) {}",
       {"cfg (a)", "cfg (b)", "cfg (a)", "cfg (not (b))", "cfg (not (a))"}, 2},
      {"#[cfg_attr(a, inline)] fn f(&self) {}", {}, 1},
  };
  for (const Case& k : cases) {
    const Call c = expand(std::string("#[instrument] impl S { ") + k.function + " }");
    const std::string out = host::to_source(c.out);
    std::vector<std::string> cfgs;
    const TokenStream body = block_body(c.out);
    for (size_t i = 0; i + 1 < body.size(); ++i) {
      const TokenTree& t = body[i + 1];
      if (body[i].is_punct('#') && t.is_group(host::Delimiter::Bracket) &&
          t.stream[0].is_ident("cfg")) {
        cfgs.push_back(host::to_source(t.stream));
      }
    }
    EXPECT_EQ(cfgs, k.cfgs) << k.function << "\n" << out;
    EXPECT_EQ(macro_args(c.out, "span").size(), k.spans) << k.function << "\n" << out;
    EXPECT_TRUE(macro_args(c.out, "compile_error").empty()) << out;
  }

  // Past the bound of splits, one error; nested past it, the mark is not looked for.
  std::string many = "#[instrument] impl S { ";
  for (int i = 0; i < 5; ++i) many += "#[cfg_attr(p" + std::to_string(i) + ", instrument)] ";
  const Call wide = expand(many + "fn f(&self) {} }");
  EXPECT_EQ(macro_args(wide.out, "compile_error").size(), 1u) << host::to_source(wide.out);
  std::string nested = "instrument(ret)";
  for (int i = 0; i < 5; ++i) nested = "cfg_attr(p" + std::to_string(i) + ", " + nested + ")";
  const Call deep = expand("#[instrument] impl S { #[" + nested + "] fn f(&self) {} }");
  EXPECT_TRUE(macro_args(deep.out, "compile_error").empty()) << host::to_source(deep.out);
  EXPECT_EQ(macro_args(deep.out, "span").size(), 1u) << host::to_source(deep.out);
}

TEST(EntryBlock, ATraitAliasIsNoBlock) {
  const Call c = expand("#[instrument] trait A = B + C;");
  EXPECT_EQ(macro_args(c.out, "compile_error").size(), 1u);
  EXPECT_NE(host::to_source(c.out).find("expected `fn`"), std::string::npos)
      << host::to_source(c.out);
}

TEST(EntryBlock, ArgumentsTimesFunctionsAreBounded) {
  // Each function's span holds the arguments: past the bound, one error and the block as
  // written.
  std::string fields = "fields(";
  for (int i = 0; i < 4000; ++i) fields += "a" + std::to_string(i) + " = 1, ";
  fields += ")";
  std::string block = "#[instrument(" + fields + ")] impl S {";
  for (int i = 0; i < 200; ++i) block += " fn f" + std::to_string(i) + "() {}";
  block += " }";
  const Call c = expand(block);
  const std::string out = host::to_source(c.out);
  EXPECT_NE(out.find("too much to expand"), std::string::npos) << out.substr(0, 200);
  ASSERT_GE(c.out.size(), c.item.size());
  EXPECT_TRUE(syntax::testing::identical(c.out.sub(c.out.size() - c.item.size()), c.item));
}

}  // namespace
}  // namespace vesk::expand::testing
