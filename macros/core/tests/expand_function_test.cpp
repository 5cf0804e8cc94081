// Function rewriting: the re-emitted item, the fake-return statement, the warnings block
// and where the instrumented body goes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "expand_test_util.h"
#include "syntax_fragment.h"
#include "syntax_test_util.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::expand::testing {
namespace {

TEST(GenFunction, FakeReturnBindsTheDeclaredTypeErased) {
  struct Case {
    const char* sig;
    const char* binding;
  };
  const Case cases[] = {
      {"fn f()", "()"},
      {"fn f() -> u8", "u8"},
      {"fn f() -> Result<u32, Error>", "Result<u32, Error>"},
      {"fn f() -> impl Iterator<Item = u8>", "_"},
      {"fn f() -> Result<impl Display, E>", "Result<_, E>"},
      {"fn f() -> Box<(impl Fn(), &impl Sized)>", "Box<(_, &_)>"},
      // `!` is stable only as a return type; the binding infers it instead.
      {"fn f() -> !", "_"},
      {"fn f() -> Result<u8, !>", "Result<u8, _>"},
  };
  for (const Case& k : cases) {
    const Call c = expand(std::string("#[instrument] ") + k.sig + " { x }");
    EXPECT_TRUE(same_as(fake_return_type(c.out), k.binding)) << k.sig;
    EXPECT_TRUE(same_as(user_block(c.out), "{ x }")) << k.sig;
  }
}

// Every token the statement writes carries the return span; the declared type's tokens
// keep theirs; the unit type written for a function without return type is call-site.
TEST(GenFunction, FakeReturnCarriesTheReturnSpan) {
  struct Case {
    const char* src;
    const char* spanned_by;  // identifier whose span the written tokens carry
  };
  const Case cases[] = {
      {"#[instrument] fn f() -> Result<u8, E> { x }", "Result"},
      {"#[instrument] fn f() -> impl Sized { x }", "impl"},
      {"#[instrument] fn named() { x }", "named"},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    const Span want = span_of(c.item, k.spanned_by);
    // The spans of the declared return type's tokens: after `->`, before the body.
    std::set<uint32_t> type_spans;
    for (size_t i = 1; i + 1 < c.item.size(); ++i) {
      if (c.item[i - 1].is_punct('-') && c.item[i].is_punct('>')) {
        for (size_t j = i + 1; j + 1 < c.item.size(); ++j) {
          each_tree(host::one(host::test_arena(), c.item[j]), [&](const TokenTree& t) { type_spans.insert(t.span.id); });
        }
      }
    }
    const TokenStream stmt = fake_return_of(c.out);
    ASSERT_EQ(stmt.size(), 5u) << k.src;
    size_t written = 0;
    each_tree(stmt, [&](const TokenTree& t) {
      // The user's type keeps its spans (its first token's is the return span itself).
      if (type_spans.count(t.span.id) && !(t.span == want)) return;
      if (t.is_group() && t.stream.empty() && t.delimiter == host::Delimiter::Parenthesis) {
        EXPECT_EQ(t.span, Span::call_site()) << "unit type in " << k.src;
        return;
      }
      ++written;
      EXPECT_EQ(t.span, want) << k.src << ": `" << host::to_source(host::one(host::test_arena(), t)) << "`";
      if (t.is_group()) {
        EXPECT_EQ(t.open, want);
        EXPECT_EQ(t.close, want);
      }
    });
    EXPECT_GT(written, 30u) << k.src;
  }
}

// Attributes, visibility and signature come back as the very input trees (spans included,
// the parameter group too); the body group carries the user's brace spans.
TEST(GenFunction, ItemIsReEmittedAsWritten) {
  for (const char* src : {
           "#[instrument] fn f(a: u8, b: u16,) {}",
           "#[instrument] fn f<T>(t: T) where T: Clone, {}",
           "#[instrument] pub unsafe extern \"C\" fn f(a: i32) {}",
           "#[instrument] pub(in crate::m) fn f() {}",
           "#[instrument] fn f<T, 'a>(x: &'a T) -> &'a T { x }",
           "#[instrument] #[inline] /// doc\n#[cfg(all())] fn f(self: Box<Self>) {}",
           "#[instrument] async unsafe fn f(mut a: u8) -> impl Sized {}",
           "#[instrument] unsafe extern \"C\" fn f(a: i32, ...) {}",
           "#[instrument] fn f(a: u8) { = }",
       }) {
    const Call c = expand(src);
    ASSERT_EQ(c.out.size(), c.item.size()) << host::to_source(c.out);
    const size_t last = c.item.size() - 1;
    const TokenStream head_out = c.out.sub(0, last), head_in = c.item.sub(0, last);
    EXPECT_TRUE(syntax::testing::identical(head_out, head_in))
        << src << "\n  got: " << host::to_source(head_out);
    EXPECT_EQ(c.out[last].span, c.item[last].span) << src;
    EXPECT_EQ(c.out[last].open, c.item[last].open) << src;
    EXPECT_EQ(c.out[last].close, c.item[last].close) << src;
  }
}

TEST(GenFunction, AsyncFlagFollowsTheSignature) {
  struct Case {
    const char* src;
    bool future;
  };
  const Case cases[] = {
      {"#[instrument] async fn f() {}", true},
      {"#[instrument] pub async unsafe fn f() -> u8 { 1 }", true},
      {"#[instrument] fn f() -> impl Future<Output = ()> { let fut = async {}; fut }", false},
      {"#[instrument] fn f() -> Pin<Box<dyn Future<Output = ()>>> { x }", false},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    EXPECT_EQ(count_ident(c.out, "__vesk_instrument_future") > 0, k.future) << k.src;
    EXPECT_EQ(count_ident(c.out, "__vesk_attr_guard") > 0, !k.future) << k.src;
  }
}

// Inside the body's braces: the inner attributes, the warnings block, the instrumented body.
TEST(GenFunction, InnerAttributesThenWarningsThenBody) {
  struct Case {
    const char* src;
    const char* inner;     // expected inner attributes
    size_t warnings;       // warning blocks in the warnings group
  };
  const Case cases[] = {
      {"#[instrument] fn f() { #![allow(unused)] 1 }", "#![allow(unused)]", 0},
      {"#[instrument(foo)] fn f() { #![allow(unused)] #![deny(x)] 1 }",
       "#![allow(unused)] #![deny(x)]", 1},
      {"#[instrument(foo, bar)] fn f() { 1 }", "", 2},
      {"#[instrument] fn f() #![allow(unused)] { = }", "#![allow(unused)]", 0},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    const TokenStream body = fn_body(c.out);
    const size_t n_inner = lexed(k.inner).size();
    ASSERT_GT(body.size(), n_inner + 1) << k.src;
    TokenBuilder inner(host::test_arena());
    for (size_t i = 0; i < n_inner; ++i) inner.push(body[i]);
    EXPECT_TRUE(same_as(inner, k.inner)) << k.src;
    const TokenTree& warnings = body[n_inner];
    ASSERT_TRUE(warnings.is_group(host::Delimiter::Brace)) << k.src;
    EXPECT_EQ(count_ident(warnings.stream, "VESK_INSTRUMENT_WARNING"), 2 * k.warnings) << k.src;
    // The instrumented body follows, and holds the span.
    EXPECT_EQ(macro_args(tail(body, n_inner + 1), "span").size(), 1u) << k.src;
  }
}

// An empty body with type parameters: the instrumented body is not empty, so clippy would
// now report type parameters that only serve their bounds; the function allows that lint,
// after the user's inner attributes. Other bodies and generics get nothing.
TEST(GenFunction, EmptyBodyWithTypeParametersAllowsUnusedTypeParameters) {
  const std::string allow = "#![allow(unknown_lints, clippy::extra_unused_type_parameters)]";
  struct Case {
    const char* src;
    std::string head;  // expected tokens ahead of the warnings block
  };
  const Case cases[] = {
      {"#[instrument] fn f<T: AsRef<str>>() {}", allow},
      {"#[instrument] fn f<'a, T, const N: usize>(x: &'a [u8; N]) where T: Clone {}", allow},
      {"#[instrument] fn f<T>() { #![allow(unused)] }", "#![allow(unused)] " + allow},
      {"#[instrument] fn f<T>() { () }", ""},
      {"#[instrument] fn f<'a, const N: usize>() {}", ""},
      {"#[instrument] fn f() {}", ""},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    const TokenStream body = fn_body(c.out);
    const TokenStream want = lexed(k.head);
    ASSERT_GT(body.size(), want.size()) << k.src;
    TokenBuilder head(host::test_arena());
    for (size_t i = 0; i < want.size(); ++i) head.push(body[i]);
    EXPECT_TRUE(same_as(head, k.head)) << k.src << "\n  got: " << host::to_source(body);
    EXPECT_TRUE(body[want.size()].is_group(host::Delimiter::Brace)) << k.src;
    EXPECT_EQ(count_ident(c.out, "extra_unused_type_parameters"), want.empty() ? 0u : 1u)
        << k.src;
  }
}

// Each warning block points at its own unrecognised token.
TEST(GenFunction, WarningBlocksCarryTheirTokensSpans) {
  const Call c = expand("#[instrument(foo, 42)] fn f() {}");
  const Span foo = c.args[0].span;
  const Span lit = c.args[2].span;
  const TokenStream body = fn_body(c.out);
  ASSERT_FALSE(body.empty());
  const TokenTree& warnings = body[0];
  ASSERT_EQ(count_ident(warnings.stream, "VESK_INSTRUMENT_WARNING"), 4u);
  EXPECT_EQ(span_of(warnings.stream, "VESK_INSTRUMENT_WARNING", 0), foo);
  EXPECT_EQ(span_of(warnings.stream, "VESK_INSTRUMENT_WARNING", 1), foo);
  EXPECT_EQ(span_of(warnings.stream, "VESK_INSTRUMENT_WARNING", 2), lit);
  EXPECT_EQ(span_of(warnings.stream, "VESK_INSTRUMENT_WARNING", 3), lit);
}

// `fn f() { ...; $e * 2 }` as a declarative macro writes it: the item's last tree is the body,
// whose tokens from `first` on are `$e` (the next `n` tokens) in an invisible group.
TokenStream with_fragment_in_body(std::string_view src, size_t first, size_t n) {
  TokenStream item = lexed(src);
  const TokenTree& body = item[item.size() - 1];
  TokenStream wrapped_body = syntax::testing::wrap_fragments(body.stream, {{first, first + n}});
  TokenBuilder out(host::test_arena());
  for (size_t i = 0; i + 1 < item.size(); ++i) out.push(item[i]);
  out.push(TokenTree::group(host::Delimiter::Brace, wrapped_body, body.delim_span()));
  return out;
}

// A body that holds a fragment comes back in its own brace group, as the compiler gave it,
// whether it parses or not: there `$e * 2` keeps its grouping and `$s;` (a `$s:stmt`) stays
// a statement followed by an empty one, whose `;` the compiler lints. Printed, neither
// would. Without a fragment the body's tokens stand in the call site's braces as usual.
TEST(GenFunction, FragmentsInTheBodyKeepTheirGrouping) {
  for (const TokenStream item : {with_fragment_in_body("fn f() { 1 + 2 * 2 }", 0, 3),
                                 with_fragment_in_body("fn f() { drop(x) ; }", 0, 2),
                                 with_fragment_in_body("fn f() { = ; 1 + 2 * 2 }", 2, 3)}) {
    const TokenTree& user_body = item[item.size() - 1];
    const TokenStream out = entry::instrument(host::test_arena(), {}, item);
    size_t handed_back = 0;
    each_tree(out, [&](const TokenTree& t) {
      handed_back += t.is_group() && t.stream.identity() == user_body.stream.identity() &&
                     t.span == user_body.span;
    });
    EXPECT_EQ(handed_back, 1u) << host::to_source(out);
  }

  const Call plain = expand("#[instrument] fn f() { = ; 1 + 2 * 2 }");
  std::vector<Span> bodies;
  each_tree(plain.out, [&](const TokenTree& t) {
    if (t.is_group() && syntax::testing::identical(t.stream, plain.item[3].stream)) {
      bodies.push_back(t.span);
    }
  });
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], Span::call_site());
}

}  // namespace
}  // namespace vesk::expand::testing
