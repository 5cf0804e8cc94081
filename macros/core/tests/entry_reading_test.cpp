// Which reading the entry needs: where the scan lets the lenient reading stand in for the
// precise one, both give the very same tokens and spans; each shape that the scan sends to
// the precise reading is one where the two readings differ.
#include <gtest/gtest.h>

#include <vector>

#include "attr/args.h"
#include "expand_test_util.h"
#include "entry/entry.h"
#include "entry/reading.h"
#include "syntax_fragment.h"
#include "syntax_test_util.h"

namespace vesk::expand::testing {
namespace {

// Arguments that reach every part of function rewriting: events, a custom field, a skip and
// an unrecognised word (a warning).
constexpr const char* kArgs = "#[instrument(err, ret, fields(extra = 1), skip(b), unknown)] ";

struct Readings {
  TokenStream precise_first;  // the precise reading, the lenient one when it fails
  TokenStream lenient;        // the lenient reading alone
};

Readings both_readings(TokenStream args, TokenStream item) {
  host::Arena& arena = host::test_arena();
  const host::Result<attr::InstrumentArgs> parsed = attr::parse_args(arena, args);
  EXPECT_TRUE(parsed);
  Readings r;
  const host::Opt<TokenStream> precise = entry::instrument_precise(arena, parsed->copy(arena), item);
  r.precise_first =
      precise ? *precise : entry::instrument_speculative(arena, parsed->copy(arena), item);
  r.lenient = entry::instrument_speculative(arena, parsed->copy(arena), item);
  return r;
}

TEST(Reading, WhereTheScanSkipsTheBodyBothReadingsAgree) {
  const char* items[] = {
      "fn f(a: u32, b: &str) -> Result<u32, E> { let x = a * 2; if x > 3 { return Err(E); } Ok(x) }",
      "pub(crate) fn g<T: Clone>(t: T) where T: Send { let v: Vec<T> = vec![t.clone()]; drop(v) }",
      "async fn h(&self) -> u8 { let x = self.get().await?; match x { 1 | 2 => 3, _ => x } }",
      "/// Docs.\n#[inline] fn i() -> impl Fn(u8) -> u8 { move |x| x.0.1 + { #![allow(x)] 1 } }",
      "fn j() { 'a: loop { break 'a; } struct S; impl S { fn k() {} } const C: u8 = 1; ; }",
      "fn l(b: u8) { let f = || unsafe { core::hint::unreachable_unchecked() }; m!(async pin) }",
      "fn n() { let s = S { a: 1, ..Default::default() }; for (x, y) in s.iter() { x += y } }",
      "fn p() -> u8 { let x = [0; 4]; x[..2].len() as u8 >> 1 }",
      // The precise reading fails: the lenient reading decides either way.
      "fn q(a: u32) { let x = ; }",
      "const fn s() -> u8 { 1 }",
      "fn t() {} extra",
      "struct U;",
      "fn v(a: u32);",
      "fn w() #![allow(x)] {}",
  };
  for (const char* src : items) {
    const Call c = split(std::string(kArgs) + src);
    EXPECT_FALSE(entry::needs_precise_reading(c.item)) << src;
    const Readings r = both_readings(c.args, c.item);
    EXPECT_TRUE(syntax::testing::identical(r.lenient, r.precise_first))
        << src << "\n  lenient: " << host::to_source(r.lenient)
        << "\n  precise: " << host::to_source(r.precise_first);
  }
}

// `src` with the token range [first, last) of its body wrapped as a macro's fragment.
TokenStream with_body_fragment(TokenStream item, size_t first, size_t last) {
  TokenBuilder out(host::test_arena());
  for (size_t i = 0; i + 1 < item.size(); ++i) out.push(item[i]);
  const TokenTree& body = item.back();
  out.push(TokenTree::group(host::Delimiter::Brace,
                            syntax::testing::wrap_fragments(body.stream, {{first, last}}),
                            body.delim_span()));
  return out.stream();
}

TEST(Reading, EachShapeThatNeedsThePreciseReadingChangesTheOutcome) {
  const char* cases[] = {
      // The inner attribute moves out of the body, ahead of the warnings.
      "fn f() { #![allow(unused)] let x = 1; }",
      "fn f() { //! Docs.\n }",
      // Async-trait shapes.
      "fn f(&self) -> F { async move { 1 } }",
      "fn f(&self) -> F { let x = 1; Box::pin(async move { x }) }",
      "fn f(&self) -> F { async fn inner(_self: &S) {} Box::pin(inner(self)) }",
  };
  for (const char* src : cases) {
    const Call c = split(std::string(kArgs) + src);
    EXPECT_TRUE(entry::needs_precise_reading(c.item)) << src;
    const Readings r = both_readings(c.args, c.item);
    EXPECT_FALSE(syntax::testing::identical(r.lenient, r.precise_first)) << src;
  }
}

// `trees` with every tree numbered as an input tree, from `next` on.
TokenStream with_origins(TokenStream trees, uint32_t& next) {
  TokenBuilder out(host::test_arena());
  for (TokenTree t : trees) {
    if (t.is_group()) t = TokenTree::group(t.delimiter, with_origins(t.stream, next), t.delim_span());
    t.origin = next++;
    out.push(t);
  }
  return out.stream();
}

TokenStream with_origins(TokenStream trees) {
  uint32_t next = 0;
  return with_origins(trees, next);
}

// A macro's fragments, wherever they stand, come back alike from both readings: in the
// body, the user's braces as the compiler gave them (`$e * 2`, `$s;`), deeper down, the
// groups around them, in the signature, the signature printed the same way.
TEST(Reading, FragmentsAnywhereGiveTheSameFromBothReadings) {
  std::vector<TokenStream> items;
  const Call top = split(std::string(kArgs) + "fn f(x: u32) -> u32 { x + 1 * 2 }");
  items.push_back(with_body_fragment(top.item, 0, 3));
  const Call stmt = split(std::string(kArgs) + "fn f() { drop(x) ; }");
  items.push_back(with_body_fragment(stmt.item, 0, 2));
  items.push_back(syntax::testing::wrap_fragments(top.item, {{3, 4}}));
  // The call's argument group, two groups down in the body.
  const Call deep = split(std::string(kArgs) + "fn f(x: u32) { if x > 1 { g(x * 2) } }");
  const TokenTree& if_block = deep.item.back().stream[4];
  TokenBuilder call(host::test_arena());
  call.push(if_block.stream[0]);
  call.push(TokenTree::group(host::Delimiter::Parenthesis,
                             syntax::testing::wrap_fragments(if_block.stream[1].stream, {{0, 1}}),
                             if_block.stream[1].delim_span()));
  TokenBuilder body(host::test_arena());
  for (size_t i = 0; i < 4; ++i) body.push(deep.item.back().stream[i]);
  body.push(TokenTree::group(host::Delimiter::Brace, call.stream(), if_block.delim_span()));
  TokenBuilder item(host::test_arena());
  for (size_t i = 0; i + 1 < deep.item.size(); ++i) item.push(deep.item[i]);
  item.push(TokenTree::group(host::Delimiter::Brace, body.stream(), deep.item.back().delim_span()));
  items.push_back(item.stream());

  for (TokenStream fragmented : items) {
    // As the binding decodes it: every tree knows where it came from, so that a group that
    // prints back unchanged is handed back as it came.
    fragmented = with_origins(fragmented);
    EXPECT_FALSE(entry::needs_precise_reading(fragmented)) << host::to_source(fragmented);
    const Readings r = both_readings(top.args, fragmented);
    EXPECT_TRUE(syntax::testing::identical(r.lenient, r.precise_first))
        << "\n  lenient: " << host::to_source(r.lenient)
        << "\n  precise: " << host::to_source(r.precise_first);
  }
}

}  // namespace
}  // namespace vesk::expand::testing
