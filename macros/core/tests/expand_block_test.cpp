// Body wrapping: the guard preamble or the instrumented future, the four shapes of each,
// the `err` and `ret` events, and the spans of the shapes.
#include <gtest/gtest.h>

#include <string>

#include "attr/args.h"
#include "expand/block.h"
#include "expand_test_util.h"
#include "syntax/parse.h"
#include "testing/test_arena.h"
#include "attr_test_util.h"

namespace vesk::expand::testing {
namespace {

std::string replace_all(std::string s, std::string_view from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

constexpr const char* kSpanArgs = R"(target: module_path!(), ::vesk::Level::INFO, "f",)";
constexpr const char* kErr = "::vesk::event!(target: module_path!(), ::vesk::Level::ERROR, error = %e)";
constexpr const char* kRet = "::vesk::event!(target: module_path!(), ::vesk::Level::INFO, return = ?x)";

// `$P` the guard preamble, `$B` the block handed to the wrapping, `$ERR` / `$RET` the events.
std::string fill(std::string_view shape) {
  std::string s = replace_all(std::string(shape), "$P", sync_preamble("::vesk::Level::INFO", kSpanArgs));
  s = replace_all(s, "$B", "{ " + fake_return("()") + " { x } }");
  s = replace_all(s, "$ERR", kErr);
  return replace_all(s, "$RET", kRet);
}

TEST(GenBlock, TheEightShapes) {
  struct Case {
    const char* args;
    bool is_async;
    const char* shape;
  };
  const std::string async_result =
      "let __vesk_attr_span = ::vesk::span!(" + std::string(kSpanArgs) +
      "); let __vesk_instrument_future = $F; if !__vesk_attr_span.is_disabled() { "
      "::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await } "
      "else { __vesk_instrument_future.await }";
  const Case cases[] = {
      {"", false,
       "#[allow(clippy::suspicious_else_formatting)] { $P "
       "#[warn(clippy::suspicious_else_formatting)] $B }"},
      {"ret", false, "$P let x = ::vesk::__private::call_once(move || $B); $RET; x"},
      {"err", false,
       "$P match ::vesk::__private::call_once(move || $B) { "
       "#[allow(clippy::unit_arg)] Ok(x) => Ok(x), Err(e) => { $ERR; Err(e) } }"},
      {"err, ret", false,
       "$P match ::vesk::__private::call_once(move || $B) { "
       "#[allow(clippy::unit_arg)] Ok(x) => { $RET; Ok(x) }, Err(e) => { $ERR; Err(e) } }"},
      {"", true, "async move $B"},
      {"ret", true, "async move { let x = async move $B.await; $RET; x }"},
      {"err", true,
       "async move { match async move $B.await { #[allow(clippy::unit_arg)] Ok(x) => Ok(x), "
       "Err(e) => { $ERR; Err(e) } } }"},
      {"ret, err", true,
       "async move { let __match_scrutinee = async move $B.await; match __match_scrutinee { "
       "#[allow(clippy::unit_arg)] Ok(x) => { $RET; Ok(x) }, Err(e) => { $ERR; Err(e) } } }"},
  };
  for (const Case& k : cases) {
    const std::string src = std::string("#[instrument(") + k.args + ")] " +
                            (k.is_async ? "async " : "") + "fn f() { x }";
    const Call c = expand(src);
    const std::string want =
        k.is_async ? replace_all(async_result, "$F", fill(k.shape)) : fill(k.shape);
    EXPECT_TRUE(same_as(tail(fn_body(c.out), 1), want)) << src;
  }
}

TEST(GenBlock, EventFormatsAndLevels) {
  struct Case {
    const char* args;
    const char* err;  // the `err` event's arguments, or nullptr for none
    const char* ret;
  };
  const Case cases[] = {
      {"err", "target: module_path!(), ::vesk::Level::ERROR, error = %e", nullptr},
      {"err(Display)", "target: module_path!(), ::vesk::Level::ERROR, error = %e", nullptr},
      {"err(Debug)", "target: module_path!(), ::vesk::Level::ERROR, error = ?e", nullptr},
      {"ret", nullptr, "target: module_path!(), ::vesk::Level::INFO, return = ?x"},
      {"ret(Debug)", nullptr, "target: module_path!(), ::vesk::Level::INFO, return = ?x"},
      {"ret(Display)", nullptr, "target: module_path!(), ::vesk::Level::INFO, return = %x"},
      // Errors default to ERROR, return values to the span's level.
      {"level = \"debug\", err, ret", "target: module_path!(), ::vesk::Level::ERROR, error = %e",
       "target: module_path!(), ::vesk::Level::DEBUG, return = ?x"},
      {"err(level = \"warn\"), ret(Display, level = 1)",
       "target: module_path!(), ::vesk::Level::WARN, error = %e",
       "target: module_path!(), ::vesk::Level::TRACE, return = %x"},
      {"level = Level::DEBUG, target = \"t\", err(Debug, level = L), ret",
       "target: \"t\", L, error = ?e", "target: \"t\", Level::DEBUG, return = ?x"},
  };
  for (bool is_async : {false, true}) {
    for (const Case& k : cases) {
      const std::string src = std::string("#[instrument(") + k.args + ")] " +
                              (is_async ? "async " : "") + "fn f() { x }";
      const Call c = expand(src);
      const std::vector<TokenStream> events = macro_args(c.out, "event");
      ASSERT_EQ(events.size(), (k.err != nullptr) + (k.ret != nullptr)) << src;
      for (const TokenStream& e : events) {
        const bool is_err = find_ident(e, "error") != nullptr;
        EXPECT_TRUE(same_as(e, is_err ? k.err : k.ret)) << src;
      }
    }
  }
}

TEST(GenBlock, FollowsFromInTheEnabledBranchOfAnAsyncBody) {
  const Call c = expand("#[instrument(follows_from = [a, b])] async fn f() { x }");
  EXPECT_TRUE(same_as(
      tail(fn_body(c.out), 1),
      "let __vesk_attr_span = ::vesk::span!(" + std::string(kSpanArgs) +
          "); let __vesk_instrument_future = async move { " + fake_return("()") +
          " { x } }; if !__vesk_attr_span.is_disabled() { "
          "#[allow(unused_parens)] for cause in ([a, b]) { "
          "__vesk_attr_span.follows_from(cause); } "
          "::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await } "
          "else { __vesk_instrument_future.await }"));
}

// On the ordinary path the block is generated, so the shapes carry the call-site span; a
// parsed block (the async-block path) lends its own span to every token of the shapes,
// while the preamble and the async result stay at the call site.
TEST(GenBlock, ShapeTokensCarryTheBlockSpan) {
  const Call ordinary = expand("#[instrument(err, ret)] fn f() { x }");
  for (const char* id : {"match", "move", "Ok", "Err", "call_once", "unit_arg"}) {
    EXPECT_EQ(span_of(ordinary.out, id), Span::call_site()) << id;
  }

  const TokenStream sig_tokens = lexed("fn f(a: u32)");
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream ss(sig_tokens, Span::call_site(), ctx);
  const syntax::Node* sig = syntax::parse_signature(ss);
  const syntax::ast::ParamList params = syntax::ast::Signature::cast(sig).params();
  const TokenStream block_tokens = lexed("{ x }");
  const Span block_span = block_tokens[0].span;

  struct Case {
    bool is_async;
    const char* args;
    std::vector<const char*> block_spanned;
    std::vector<const char*> call_site;
  };
  const Case cases[] = {
      {false, "err, ret", {"match", "move", "Ok", "Err", "call_once", "unit_arg"},
       {"__vesk_attr_guard", "level_enabled", "span", "event"}},
      {false, "", {"suspicious_else_formatting", "allow", "warn"}, {"__vesk_attr_guard", "enter"}},
      {true, "err, ret", {"async", "move", "__match_scrutinee", "await", "unit_arg", "Ok"},
       {"__vesk_instrument_future", "is_disabled", "Instrument", "span"}},
      {true, "", {"async", "move"}, {"__vesk_instrument_future", "is_disabled", "else"}},
  };
  for (const Case& k : cases) {
    syntax::ParseStream bs(block_tokens, Span::call_site(), ctx);
    const syntax::Node* block = syntax::parse_block(bs);
    const TokenStream out =
        gen_block(host::test_arena(), syntax::ast::Block::cast(block), params, k.is_async,
                  attr::testing::parsed_args(lexed(k.args)), "f", syntax::ast::TypePath());
    for (const char* id : k.block_spanned) {
      ASSERT_NE(find_ident(out, id), nullptr) << id;
      EXPECT_EQ(span_of(out, id), block_span) << k.args << ": " << id;
    }
    for (const char* id : k.call_site) {
      ASSERT_NE(find_ident(out, id), nullptr) << id;
      EXPECT_EQ(span_of(out, id), Span::call_site()) << k.args << ": " << id;
    }
    // The user's block itself is in the output unchanged.
    EXPECT_EQ(span_of(out, "x"), block_tokens[0].stream[0].span);
  }
}

}  // namespace
}  // namespace vesk::expand::testing
