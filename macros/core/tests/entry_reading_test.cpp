// Which reading the entry needs: where the scan lets the lenient reading stand in for the
// precise one, both give the very same tokens and spans; each shape that the scan sends to
// the precise reading is one where the two readings differ.
#include <gtest/gtest.h>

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
  struct Case {
    const char* src;
    size_t fragment_first = 0, fragment_last = 0;  // a fragment in the body, when last > 0
  };
  const Case cases[] = {
      // The inner attribute moves out of the body, ahead of the warnings.
      {"fn f() { #![allow(unused)] let x = 1; }"},
      {"fn f() { //! Docs.\n }"},
      // Async-trait shapes.
      {"fn f(&self) -> F { async move { 1 } }"},
      {"fn f(&self) -> F { let x = 1; Box::pin(async move { x }) }"},
      {"fn f(&self) -> F { async fn inner(_self: &S) {} Box::pin(inner(self)) }"},
      // A fragment: parenthesised in the precise reading, the user's braces in the lenient.
      {"fn f(x: u32) -> u32 { x + 1 * 2 }", 0, 3},
  };
  for (const Case& k : cases) {
    const Call c = split(std::string(kArgs) + k.src);
    const TokenStream item =
        k.fragment_last ? with_body_fragment(c.item, k.fragment_first, k.fragment_last) : c.item;
    EXPECT_TRUE(entry::needs_precise_reading(item)) << k.src;
    const Readings r = both_readings(c.args, item);
    EXPECT_FALSE(syntax::testing::identical(r.lenient, r.precise_first)) << k.src;
  }
}

// A fragment anywhere sends the item to the precise reading, however deep it stands.
TEST(Reading, FragmentsAnywhereInTheItem) {
  const Call c = split(std::string(kArgs) + "fn f(x: u32) { if x > 1 { g(x * 2) } }");
  EXPECT_FALSE(entry::needs_precise_reading(c.item));
  // The call's argument group, two groups down in the body.
  const TokenTree& if_block = c.item.back().stream[4];
  TokenBuilder call(host::test_arena());
  call.push(if_block.stream[0]);
  call.push(TokenTree::group(host::Delimiter::Parenthesis,
                             syntax::testing::wrap_fragments(if_block.stream[1].stream, {{0, 1}}),
                             if_block.stream[1].delim_span()));
  TokenBuilder body(host::test_arena());
  for (size_t i = 0; i < 4; ++i) body.push(c.item.back().stream[i]);
  body.push(TokenTree::group(host::Delimiter::Brace, call.stream(), if_block.delim_span()));
  TokenBuilder item(host::test_arena());
  for (size_t i = 0; i + 1 < c.item.size(); ++i) item.push(c.item[i]);
  item.push(TokenTree::group(host::Delimiter::Brace, body.stream(), c.item.back().delim_span()));
  EXPECT_TRUE(entry::needs_precise_reading(item.stream()));
  // In the signature too.
  EXPECT_TRUE(entry::needs_precise_reading(syntax::testing::wrap_fragments(c.item, {{3, 4}})));
}

}  // namespace
}  // namespace vesk::expand::testing
