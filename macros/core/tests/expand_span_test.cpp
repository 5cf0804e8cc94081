// Span construction: the `::vesk::span!` invocation with its target, parent, level, name,
// argument fields and custom fields; the follows-from loop; the unmatched-skip error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attr/args.h"
#include "expand/block.h"
#include "expand_test_util.h"
#include "syntax/parse.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"
#include "attr_test_util.h"

namespace vesk::expand::testing {
namespace {

// Expands attribute source text and compares the tokens generated around span creation with
// expected Rust text. Most tests go through expand, then pick out a piece with span_macro or
// follows_from_loop and compare it with same_as, which ignores spans. Spans are therefore checked
// separately, by comparing a generated token with the input token it should point at or with the
// call site. Two tests call gen_block directly on a separately parsed signature and arguments,
// which lets them choose argument flags and the self type themselves.
TEST(SpanConstruction, SpanMacroArguments) {
  struct Case {
    const char* src;
    // Compared token by token, so whitespace is free but a trailing comma counts. Generated
    // entries each end in a comma, while custom fields keep the user's ending: `fields(a = 1)`
    // gives `a = 1`, and `fields(a.len = 1,)` gives `a = a, a.len = 1,`. In `fields(a.a = 1)` the
    // parameter disappears, so a leading `a` alone is not what hides it.
    const char* span_args;
  };
  const Case cases[] = {
      {"#[instrument] fn f(a: u32, b: Vec<u8>) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a, b = ::vesk::field::debug(&b),)"},
      {"#[instrument] fn f() {}", R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f",)"},
      {"#[instrument(parent = p)] fn f() {}",
       R"(target: ::core::module_path!(), parent: p, ::vesk::Level::INFO, "f",)"},
      {"#[instrument(parent = None, target = \"app::db\", level = \"warn\")] fn f() {}",
       R"(target: "app::db", parent: None, ::vesk::Level::WARN, "f",)"},
      {"#[instrument(name = \"other\", target = T, level = Level::DEBUG)] fn f() {}",
       R"(target: T, Level::DEBUG, "other",)"},
      {"#[instrument(\"other\")] fn f() {}", R"(target: ::core::module_path!(), ::vesk::Level::INFO, "other",)"},
      {"#[instrument(name = N)] fn f() {}", R"(target: ::core::module_path!(), ::vesk::Level::INFO, N,)"},
      {"#[instrument(skip(b))] fn f(a: u32, b: Vec<u8>, c: &str) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a, c = c,)"},
      {"#[instrument(skip_all, fields(c = 1))] fn f(a: u32, b: Vec<u8>) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", c = 1)"},
      {"#[instrument(skip(self))] fn f(&self, a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a,)"},
      {"#[instrument] fn f(&mut self) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", self = ::vesk::field::debug(&self),)"},
      // A custom field `a` supplies the field `a`; `a.len` does not hide the parameter.
      {"#[instrument(fields(a = 1))] fn f(a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = 1)"},
      {"#[instrument(fields(a.len = 1,))] fn f(a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a, a.len = 1,)"},
      {"#[instrument(fields(a.a = 1))] fn f(a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a.a = 1)"},
      {"#[instrument(fields(x = a + 1, y, ?z = w, %v))] fn f(a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a, x = a + 1, y = ::vesk::field::Empty, z = ?w, %v)"},
      {"#[instrument(fields())] fn f(a: u32) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a,)"},
      // Destructured parameters record their bindings with Debug.
      {"#[instrument] fn f((a, b): (u32, u32), Point { x, y: py }: Point, _: u8) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b), x = ::vesk::field::debug(&x), py = ::vesk::field::debug(&py),)"},
      // Without a self type `_self` is an ordinary parameter.
      {"#[instrument] fn f(_self: &Foo) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", _self = ::vesk::field::debug(&_self),)"},
      // Lenient reading: same span.
      {"#[instrument(skip(b))] fn f(a: u32, b: u8) { = }",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a,)"},
      // A parameter the compiler may remove is not recorded; `skip` may still name it.
      {"#[instrument] fn f(#[cfg(x)] a: u32, #[cfg_attr(y, allow(unused))] (b, c): (u8, u8), "
       "#[allow(unused)] d: u8) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", d = d,)"},
      {"#[instrument(skip(a))] fn f(#[cfg(x)] a: u32, b: u8) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", b = b,)"},
      {"#[instrument] fn f(#[cfg(x)] &self, b: u8) {}",
       R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", b = b,)"},
  };
  for (const Case& k : cases) {
    // The check does not stop the loop, so the source text is printed to tell which row failed. An
    // expansion without a span macro yields an empty stream here and fails as a mismatch too.
    EXPECT_TRUE(same_as(span_macro(expand(k.src).out), k.span_args)) << k.src;
  }
}

// The span macro's own tokens carry the call-site span; the user's tokens keep theirs.
TEST(SpanConstruction, SpansOfTheSpanMacro) {
  const Call c = expand("#[instrument(name = \"n\", fields(x = y))] fn f(a: u32) {}");
  const TokenStream args = span_macro(c.out);
  EXPECT_EQ(span_of(args, "target"), Span::call_site());
  EXPECT_EQ(span_of(args, "INFO"), Span::call_site());
  // The arguments hold `a = a`, so occurrence 0 is the field name left of the `=`. It must carry
  // the span of the parameter in the signature. The source is lexed once and each token has its
  // own span, so equality identifies one token.
  EXPECT_EQ(span_of(args, "a", 0), span_of(c.item, "a"));
  EXPECT_EQ(span_of(args, "y"), span_of(c.args, "y"));
  const Call unnamed = expand("#[instrument] fn f() {}");
  const TokenStream args2 = span_macro(unnamed.out);
  // With no parameters and no attribute arguments nothing comes from the user, so even the name
  // literal "f" must have the call-site span and not that of the function's identifier. The loop
  // visits top-level trees only.
  for (const TokenTree& t : args2) EXPECT_EQ(t.span, Span::call_site()) << host::to_source(args2);
}

// A skip name that matches no parameter replaces the span expression by
// `::core::compile_error!("...")` whose every token carries that name's span; the rest of the body
// is built as usual.
void expect_skip_error(const TokenStream& out, Span name, const std::string& what) {
  SCOPED_TRACE(what);
  // The error stands in place of the span macro, so no `span!` may remain, while the variable that
  // would hold the span must still occur.
  EXPECT_TRUE(macro_args(out, "span").empty());
  EXPECT_GT(count_ident(out, "__vesk_attr_span"), 0u);
  size_t found = 0;
  std::function<void(const TokenStream&)> scan = [&](const TokenStream& s) {
    // Written as an addition because `s.size() - 2` would wrap around for streams shorter than two
    // trees.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
      if (!s[i].is_ident("compile_error")) continue;
      ++found;
      // `::core::` is five trees, since each colon is its own punctuation: `:`, `:`, `core`, `:`,
      // `:`. The prefix therefore starts at i - 5, and this assertion keeps that subtraction from
      // wrapping. On failure it leaves only the current scan call.
      ASSERT_GE(i, 5u);
      EXPECT_TRUE(same_as(s.sub(i - 5, 5), "::core::"));
      for (size_t k = i - 5; k < i; ++k) EXPECT_EQ(s[k].span, name);
      EXPECT_TRUE(s[i + 1].is_punct('!'));
      EXPECT_TRUE(same_as(s[i + 2].stream, "\"attempting to skip non-existent parameter\""));
      EXPECT_EQ(s[i].span, name);
      EXPECT_EQ(s[i + 1].span, name);
      EXPECT_TRUE(s[i + 2].is_group(host::Delimiter::Parenthesis));
      EXPECT_EQ(s[i + 2].open, name);
      EXPECT_EQ(s[i + 2].close, name);
      // An empty group has already failed the message comparison above; the guard only prevents
      // indexing into it.
      if (!s[i + 2].stream.empty()) {
        EXPECT_EQ(s[i + 2].stream[0].span, name);
      }
    }
    // The loop above sees one nesting level, and the error sits inside the function body, so each
    // group is searched in turn.
    for (const TokenTree& t : s) {
      if (t.is_group()) scan(t.stream);
    }
  };
  scan(out);
  // Without this count an expansion with no error at all would pass, because the checks inside the
  // scan would not run.
  EXPECT_EQ(found, 1u);
}

TEST(SpanConstruction, SkippingAMissingParameter) {
  // The missing name is tried alone, after a valid name and in an async function. In the last case
  // `s: Self` is an ordinary parameter named `s`, so `self` matches nothing.
  for (const char* src : {"#[instrument(skip(missing))] fn f(a: u32) {}",
                          "#[instrument(skip(a, missing))] fn f(a: u32) {}",
                          "#[instrument(skip(missing))] async fn f(a: u32) {}",
                          "#[instrument(skip(self))] fn f(s: Self) {}"}) {
    const Call c = expand(src);
    // The argument tokens are `skip` and its parenthesized group, so index 1 is the group. The
    // missing name is its last tree: `a, missing` has three, and index 2 is `missing`.
    const TokenStream& skipped = c.args[1].stream;
    expect_skip_error(c.out, skipped[skipped.size() - 1].span, src);
  }
}

TEST(SpanConstruction, SkipCheckRunsWithSkipAll) {
  const TokenStream sig_tokens = lexed("fn f(a: u32)");
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(sig_tokens, Span::call_site(), ctx);
  const syntax::Node* sig = syntax::parse_signature(s);
  const TokenStream arg_tokens = lexed("skip(missing)");
  attr::InstrumentArgs args = attr::testing::parsed_args(arg_tokens);
  // Set by hand after parsing, so gen_block receives a skip list and skip_all together. Skipping
  // everything must not hide the unknown name.
  args.skip_all = true;
  const TokenStream out = gen_block(host::test_arena(), lexed("{}"),
                                    syntax::ast::Signature::cast(sig).params(), false,
                                    std::move(args), "f", syntax::ast::TypePath());
  expect_skip_error(out, arg_tokens[1].stream[0].span, "skip_all");
}

// A synchronous body links the causes once the span exists and before it is entered.
TEST(SpanConstruction, FollowsFromLoop) {
  const Call sync = expand("#[instrument(follows_from = causes)] fn f() {}");
  TokenStream loop;
  const Placed placed = follows_from_loop(sync.out, &loop);
  // SIZE_MAX means no loop was found; the order checks below need a real index.
  ASSERT_NE(placed.at, SIZE_MAX) << host::to_source(sync.out);
  EXPECT_TRUE(same_as(loop, "#[allow(unused_parens, for_loops_over_fallibles)] "
                            "for __vesk_attr_cause in (causes) { "
                            "::vesk::Span::follows_from(&__vesk_attr_span, __vesk_attr_cause); }"));
  // index_of searches only the stream that holds the loop, not nested groups, so the use of the
  // span variable inside the loop body does not count. A missing variable gives SIZE_MAX and fails
  // this comparison.
  EXPECT_LT(placed.index_of("__vesk_attr_span"), placed.at);
  EXPECT_GT(placed.index_of("__vesk_attr_guard"), placed.at);
  const Call none = expand("#[instrument] fn f() {}");
  EXPECT_EQ(count_ident(none.out, "__vesk_attr_cause"), 0u);
}

// The causes stand in parentheses that carry the expression's span, so a struct literal
// parses there and errors about the expression point at it.
TEST(SpanConstruction, FollowsFromCausesStandInParentheses) {
  const Call c = expand("#[instrument(follows_from = S { a: 1 })] fn f() {}");
  const TokenTree* in = find_ident(c.out, "in");
  ASSERT_NE(in, nullptr);
  // The next tree in the same stream, reached by pointer, which relies on a stream's trees being
  // stored contiguously.
  const TokenTree* causes = in + 1;
  ASSERT_TRUE(causes->is_group(host::Delimiter::Parenthesis));
  EXPECT_TRUE(same_as(causes->stream, "S { a: 1 }"));
  // The arguments are `follows_from`, `=`, `S` and the brace group, so index 2 is `S`. The first
  // token's span stands for the whole expression on the group and both its delimiters.
  const TokenTree& s = c.args[2];
  EXPECT_EQ(causes->span, s.span);
  EXPECT_EQ(causes->open, s.span);
  EXPECT_EQ(causes->close, s.span);
}

// On the inner-function async-trait path a self type is given: `_self` shows as `self`, and
// custom field values see `self` as `_self` and `Self` as the self type.
TEST(SpanConstruction, SelfTypeRenamesInsideCustomFields) {
  const TokenStream sig_tokens = lexed("fn f(_self: &Foo, a: u32)");
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(sig_tokens, Span::call_site(), ctx);
  const syntax::Node* sig = syntax::parse_signature(s);
  const TokenStream self_ty_tokens = lexed("Foo");
  syntax::ParseStream ts(self_ty_tokens, Span::call_site(), ctx);
  // Passing this type to gen_block is what turns the renaming on; with an empty TypePath, `_self`
  // would stay an ordinary field name.
  const syntax::Node* self_ty = syntax::parse_type(ts);

  attr::InstrumentArgs args =
      attr::testing::parsed_args(lexed("fields(s = self.len(), t = a as Self, u = format!(\"{}\", self))"));
  const TokenStream out = gen_block(host::test_arena(), lexed("{}"),
                                    syntax::ast::Signature::cast(sig).params(), false,
                                    std::move(args), "f", syntax::ast::TypePath::cast(self_ty));
  // Only the field name changes for the receiver; its value still reads `_self`, the parameter
  // that exists. The renaming does not reach into macro arguments: `self.len()` becomes
  // `_self.len()`, but the `self` inside `format!` is expected unchanged.
  EXPECT_TRUE(same_as(span_macro(out),
                      R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", self = ::vesk::field::debug(&_self), a = a, s = _self.len(), t = a as Foo, u = format!("{}", self))"));
}

}  // namespace
}  // namespace vesk::expand::testing
