// The macro's entry: argument errors alone, the `const fn` refusal, the precise reading and
// the lenient fallback.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "expand_test_util.h"
#include "syntax/lit.h"
#include "syntax/parse.h"
#include "syntax_test_util.h"
#include "testing/parse_file.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::expand::testing {
namespace {

// The message when `out` is exactly one `::core::compile_error! { "..." }`, else nothing.
std::optional<std::string> only_compile_error(const TokenStream& out) {
  const TokenStream head = lexed("::core::compile_error!");
  if (out.size() != head.size() + 1) return std::nullopt;
  for (size_t i = 0; i < head.size(); ++i) {
    if (!host::same_tokens(out[i], head[i])) return std::nullopt;
  }
  const TokenTree& group = out[head.size()];
  if (!group.is_group(host::Delimiter::Brace) || group.stream.size() != 1) return std::nullopt;
  host::Str value;
  if (!syntax::string_value(host::test_arena(), group.stream[0].text, value)) return std::nullopt;
  return host::str(value);
}

// The item comes back as written up to its body; the body holds the span, the user's block
// and the `err` event (the whole expansion is in the snapshots under vesk/tests).
TEST(Entry, RewritesTheTypicalCall) {
  const Call c = expand(R"rs(#[instrument(level = "debug", skip(data), err)]
fn open(path: &str, data: String) -> Result<u32, Error> { Ok(1) })rs");
  ASSERT_FALSE(c.out.empty());
  EXPECT_TRUE(host::same_tokens(c.out.sub(0, c.out.size() - 1), c.item.sub(0, c.item.size() - 1)));
  EXPECT_TRUE(same_as(span_macro(c.out),
                      R"(target: ::core::module_path!(), ::vesk::Level::DEBUG, "open", path = path,)"));
  EXPECT_TRUE(same_as(fake_return_type(c.out), "Result<u32, Error>"));
  EXPECT_TRUE(same_as(user_block(c.out), "{ Ok(1) }"));
  const std::vector<TokenStream> events = macro_args(c.out, "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(same_as(events[0], "target: ::core::module_path!(), ::vesk::Level::ERROR, error = %__vesk_attr_error"));
}

TEST(Entry, ErrorsAreTheWholeOutput) {
  struct Case {
    const char* src;
    const char* message;
    int column;  // where the error points; 0 for the call site
  };
  const Case cases[] = {
      // A bad argument list: the item is never looked at.
      {"#[instrument(skip(a, a))] struct S;", "tried to skip the same field twice", 22},
      {"#[instrument(skip(a, a))] fn f(a: u32) {}", "tried to skip the same field twice", 22},
      // Neither reading accepts a declaration without a body.
      {"#[instrument] fn f(a: u32);", "expected `{`", 27},
      // Tokens after the body.
      {"#[instrument] fn f() {} x", "unexpected token", 25},
      {"#[instrument] fn f() { let x = ; } ;", "unexpected token", 36},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    std::optional<std::string> msg = only_compile_error(c.out);
    ASSERT_TRUE(msg.has_value()) << k.src << "\n  got: " << host::to_source(c.out);
    EXPECT_EQ(*msg, k.message) << k.src;
    EXPECT_EQ(static_cast<int>(c.at(c.out[0].span).column), k.column) << k.src;
  }
}

TEST(Entry, ItemsThatAreNoFunctionDisappear) {
  // (An impl block or a trait is instrumented instead: entry_block_test.cpp.)
  for (const char* src : {"#[instrument] struct S;", "#[instrument] pub mod m {}",
                          "#[instrument] enum E { A }", "#[instrument] trait A = B;"}) {
    const Call c = expand(src);
    EXPECT_TRUE(only_compile_error(c.out).has_value()) << src << ": " << host::to_source(c.out);
  }
}

// A function whose signature is being typed (what an IDE expands; the compiler never does)
// comes back as written after the error, so that the IDE keeps its body.
TEST(Entry, FunctionsWhoseSignatureDoesNotReadComeBackAfterTheError) {
  struct Case {
    const char* src;
    const char* message;
  };
  const Case cases[] = {
      {"#[instrument] fn f(a: u32) -> { a + }", "expected type"},
      {"#[instrument(ret)] async fn f(a: u32) -> { a }", "expected type"},
      {"#[instrument] pub fn f(a: u32, ) -> Vec< { a }", "unexpected end of input, expected `,` or `>`"},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    const TokenStream head = lexed("::core::compile_error!");
    ASSERT_GT(c.out.size(), head.size() + 1) << k.src;
    const TokenStream error = c.out.sub(0, head.size() + 1);
    EXPECT_EQ(only_compile_error(error), k.message) << k.src << ": " << host::to_source(c.out);
    const TokenStream rest = c.out.sub(head.size() + 1, c.out.size() - head.size() - 1);
    EXPECT_TRUE(host::same_tokens(rest, c.item)) << k.src << ": " << host::to_source(c.out);
    ASSERT_EQ(rest.size(), c.item.size()) << k.src;
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i].span, c.item[i].span) << k.src;
  }
}

TEST(Entry, ConstFnIsRefusedAtTheCallSite) {
  for (const char* src :
       {"#[instrument] const fn f() {}", "#[instrument(level = 1)] const async fn f() -> u8 { 1 }",
        "#[instrument] pub const unsafe fn f(a: u32) { a; }",
        // A body that does not parse: refused all the same, on the lenient reading.
        "#[instrument] pub const fn f() { if {} else }", "#[instrument(err)] const fn f() { = }"}) {
    const Call c = expand(src);
    EXPECT_TRUE(same_as(c.out,
                        "::core::compile_error! { \"the `#[instrument]` attribute may not be "
                        "used with "
                        "`const fn`s\" }"))
        << src;
    ASSERT_EQ(c.out.size(), 8u);
    EXPECT_TRUE(c.out[7].is_group(host::Delimiter::Brace));
    each_tree(c.out, [&](const TokenTree& t) {
      EXPECT_EQ(t.span, Span::call_site()) << src;
      if (t.is_group()) {
        EXPECT_EQ(t.open, Span::call_site());
        EXPECT_EQ(t.close, Span::call_site());
      }
    });
  }
}

// A body that does not parse is kept as the user wrote it; the compiler reports its errors.
TEST(Entry, UnparsableBodiesAreStillInstrumented) {
  struct Case {
    const char* src;
    const char* head;  // the output's tokens before the body
    const char* body;  // tokens of the user's body
  };
  const Case cases[] = {
      {"#[instrument] fn f(a: u32) { let x = ; }", "fn f(a: u32)", "let x = ;"},
      {"#[instrument(err)] async fn f() -> R { a.b. }", "async fn f() -> R", "a.b."},
  };
  for (const Case& k : cases) {
    const Call c = expand(k.src);
    EXPECT_EQ(count_ident(c.out, "compile_error"), 0u) << k.src;
    const TokenStream head = lexed(k.head);
    ASSERT_EQ(c.out.size(), head.size() + 1) << host::to_source(c.out);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_TRUE(host::same_tokens(c.out[i], head[i]));
    EXPECT_EQ(macro_args(c.out, "span").size(), 1u) << k.src;
    // The user's body tokens, spans included, stand inside a generated `{ ... }`.
    const TokenTree& user_body = c.item[c.item.size() - 1];
    bool found = false;
    each_tree(c.out, [&](const TokenTree& t) {
      found = found || (t.is_group() && syntax::testing::identical(t.stream, user_body.stream));
    });
    EXPECT_TRUE(found) << k.src;
    EXPECT_TRUE(host::same_tokens(user_body.stream, lexed(k.body)));
  }
}

TEST(Entry, SpanIsNamedAfterTheFunctionAsWritten) {
  for (auto [src, name] : {std::pair{"#[instrument] fn r#match() {}", "r#match"},
                           std::pair{"#[instrument] fn r#match() { = }", "r#match"},
                           std::pair{"#[instrument] fn plain(a: u8) {}", "plain"}}) {
    const TokenStream span = span_macro(expand(src).out);
    const TokenTree* lit = nullptr;
    for (const TokenTree& t : span) {
      if (t.is_literal()) lit = &t;
    }
    ASSERT_NE(lit, nullptr) << src;
    host::Str value;
    ASSERT_TRUE(syntax::string_value(host::test_arena(), lit->text, value)) << src;
    EXPECT_EQ(value, name) << src;
  }
}

// Each unrecognised argument gives one warning block, on either reading, never twice.
TEST(Entry, WarningsReachTheOutputOnce) {
  for (const char* src : {"#[instrument(foo)] fn f() {}", "#[instrument(foo)] fn f() { = }",
                          "#[instrument(foo)] async fn f() {}"}) {
    const Call c = expand(src);
    EXPECT_EQ(count_ident(c.out, "VESK_INSTRUMENT_WARNING"), 2u) << host::to_source(c.out);
  }
}

// Nesting beyond the parser's limit ends the precise reading with an error, never a crash;
// the lenient reading then keeps the body unparsed, or reports the signature's error.
TEST(Entry, DeepNestingFallsBackCleanly) {
  constexpr int kDepth = 3000;
  auto nested = [](host::Delimiter d, TokenTree innermost) {
    TokenTree t = innermost;
    for (int i = 0; i < kDepth; ++i) {
      t = TokenTree::group(d, host::one(host::test_arena(), t), Span::call_site());
    }
    return t;
  };
  TokenBuilder deep_body(host::test_arena());
  deep_body.append(lexed("fn f(a: u8)"));
  deep_body.push(nested(host::Delimiter::Brace, TokenTree::ident("a", Span::call_site())));
  const TokenStream body_out = entry::instrument(host::test_arena(), {}, deep_body);
  EXPECT_EQ(count_ident(body_out, "compile_error"), 0u);
  EXPECT_TRUE(same_as(span_macro(body_out), R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f", a = a,)"));

  // A signature within the parser's limits is instrumented; past them, the function comes
  // back as written after one error at the attribute that names the limit.
  const auto signature_with = [&](const std::string& type) {
    TokenBuilder sig(host::test_arena());
    sig.append(lexed("fn f"));
    TokenBuilder param(host::test_arena());
    param.append(lexed("a:"));
    param.append(type.empty() ? host::one(host::test_arena(), nested(host::Delimiter::Parenthesis,
                                                                     TokenTree::ident("u8", Span::call_site())))
                              : lexed(type));
    sig.push(TokenTree::group(host::Delimiter::Parenthesis, param, Span::call_site()));
    sig.push(TokenTree::group(host::Delimiter::Brace, TokenStream(), Span::call_site()));
    return sig.stream();
  };
  const auto refs = [](int n) { return std::string(static_cast<size_t>(n), '&') + "u8"; };
  for (const TokenStream item : {signature_with(""), signature_with(refs(syntax::kMaxNesting - 8))}) {
    const TokenStream out = entry::instrument(host::test_arena(), {}, item);
    EXPECT_EQ(count_ident(out, "compile_error"), 0u);
    EXPECT_EQ(count_ident(out, "span"), 1u);
  }
  const TokenStream past = signature_with(refs(syntax::kMaxNesting));
  const TokenStream out = entry::instrument(host::test_arena(), {}, past);
  const TokenStream error = out.sub(0, 8);
  EXPECT_EQ(only_compile_error(error), syntax::testing::too_deep_message());
  each_tree(error, [](const TokenTree& t) { EXPECT_EQ(t.span, Span::call_site()); });
  EXPECT_TRUE(syntax::testing::identical(out.sub(8), past));

  // The same for an argument list past the limit.
  const TokenStream args = lexed("fields(x = " + refs(syntax::kMaxNesting) + ")");
  const TokenStream item = lexed("fn g() {}");
  const TokenStream refused = entry::instrument(host::test_arena(), args, item);
  EXPECT_EQ(only_compile_error(refused.sub(0, 8)), syntax::testing::too_deep_message());
  EXPECT_TRUE(syntax::testing::identical(refused.sub(8), item));
}

// Shapes whose expansion once failed to parse or ended in an internal error: each comes back
// as items that parse, with no error of ours.
TEST(Entry, ExpansionsOfTrickyShapesParseAsItems) {
  for (const char* src : {
           // an async-trait statement that ends in `;` and is followed by more statements
           "#[instrument] fn f() { Box::pin(async {}); p!() }",
           "#[instrument] fn f() { async { 1 }; let x = 1; }",
           // a struct literal where the loop's block would follow it
           "#[instrument(follows_from = S { a: 1 })] fn f() {}",
           "#[instrument(follows_from = S { a: 1 })] async fn f() {}",
           // an inner `async fn` without a body is no async-trait shape
           "#[instrument] fn l() { async fn inner(); Box::pin(inner()) }",
       }) {
    const Call c = expand(src);
    EXPECT_EQ(count_ident(c.out, "compile_error"), 0u) << src << "\n  " << host::to_source(c.out);
    syntax::ParseContext ctx(host::test_arena());
    syntax::ParseStream s(c.out, Span::call_site(), ctx);
    syntax::Node* file = syntax::parse_file(s);
    if (file) {
      EXPECT_EQ(file->nodes(syntax::Role::Item).size(), 1u) << src;
    } else {
      ADD_FAILURE() << src << ": the expansion does not parse: " << ctx.error.message() << "\n  "
                    << host::to_source(c.out);
    }
  }
}

// With `crate = path` the expansion names the library through that path, everywhere: no
// `vesk` is left, and each use of the path carries the user's spans.
TEST(Entry, CratePathNamesTheLibraryEverywhere) {
  for (const char* src : {
           "#[instrument(crate = diag, err, ret, fields(e), follows_from = c)] "
           "fn f(v: Vec<u8>, n: u32) -> Result<u8, E> { Ok(1) }",
           "#[instrument(crate = diag, level = \"debug\", err(level = 1), ret(level = 2))] "
           "async fn f(v: Vec<u8>) -> Result<u8, E> { Ok(1) }",
           "#[instrument(crate = diag)] fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> { "
           "Box::pin(async move {}) }",
           "#[instrument(crate = diag)] fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> { "
           "async fn inner(_self: &Self) {} Box::pin(inner(self)) }",
           "#[instrument(crate = diag)] fn f(v: Vec<u8>) { = }",
       }) {
    const Call c = expand(src);
    EXPECT_EQ(count_ident(c.out, "vesk"), 0u) << host::to_source(c.out);
    EXPECT_GT(count_ident(c.out, "diag"), 1u) << src;
    const Span written = c.args[2].span;
    each_tree(c.out, [&](const TokenTree& t) {
      if (t.is_ident("diag")) {
        EXPECT_EQ(t.span, written) << src;
      }
    });
  }
  EXPECT_TRUE(same_as(span_macro(expand("#[instrument(crate = my::v)] fn f(v: Vec<u8>) {}").out),
                      R"(target: ::core::module_path!(), my::v::Level::INFO, "f", v = my::v::field::debug(&v),)"));
}

TEST(Entry, BareAttributeInstrumentsWithDefaults) {
  const Call c = expand("#[instrument] fn f() {}");
  EXPECT_TRUE(same_as(span_macro(c.out), R"(target: ::core::module_path!(), ::vesk::Level::INFO, "f",)"));
}

}  // namespace
}  // namespace vesk::expand::testing
