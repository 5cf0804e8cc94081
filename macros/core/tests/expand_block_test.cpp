// Body wrapping: the `err` and `ret` events, the follows-from links and the spans of the
// shapes (the shapes themselves are in the snapshots under vesk/tests).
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

TEST(GenBlock, EventFormatsAndLevels) {
  struct Case {
    const char* args;
    const char* err;  // the `err` event's arguments, or nullptr for none
    const char* ret;
  };
  const Case cases[] = {
      {"err", "target: ::core::module_path!(), ::vesk::Level::ERROR, error = %__vesk_attr_error", nullptr},
      {"err(Display)", "target: ::core::module_path!(), ::vesk::Level::ERROR, error = %__vesk_attr_error", nullptr},
      {"err(Debug)", "target: ::core::module_path!(), ::vesk::Level::ERROR, error = ?__vesk_attr_error", nullptr},
      {"ret", nullptr, "target: ::core::module_path!(), ::vesk::Level::INFO, return = ?__vesk_attr_value"},
      {"ret(Debug)", nullptr, "target: ::core::module_path!(), ::vesk::Level::INFO, return = ?__vesk_attr_value"},
      {"ret(Display)", nullptr, "target: ::core::module_path!(), ::vesk::Level::INFO, return = %__vesk_attr_value"},
      // Errors default to ERROR, return values to the span's level.
      {"level = \"debug\", err, ret", "target: ::core::module_path!(), ::vesk::Level::ERROR, error = %__vesk_attr_error",
       "target: ::core::module_path!(), ::vesk::Level::DEBUG, return = ?__vesk_attr_value"},
      {"err(level = \"warn\"), ret(Display, level = 1)",
       "target: ::core::module_path!(), ::vesk::Level::WARN, error = %__vesk_attr_error",
       "target: ::core::module_path!(), ::vesk::Level::TRACE, return = %__vesk_attr_value"},
      {"level = Level::DEBUG, target = \"t\", err(Debug, level = L), ret",
       "target: \"t\", L, error = ?__vesk_attr_error", "target: \"t\", Level::DEBUG, return = ?__vesk_attr_value"},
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

// An async body links the causes when the span is enabled, before it instruments the future.
TEST(GenBlock, FollowsFromInTheEnabledBranchOfAnAsyncBody) {
  const Call c = expand("#[instrument(follows_from = [a, b])] async fn f() { x }");
  TokenStream loop;
  const Placed placed = follows_from_loop(c.out, &loop);
  ASSERT_NE(placed.at, SIZE_MAX) << host::to_source(c.out);
  EXPECT_TRUE(same_as(loop, "#[allow(unused_parens, for_loops_over_fallibles)] "
                            "for __vesk_attr_cause in ([a, b]) { "
                            "::vesk::Span::follows_from(&__vesk_attr_span, __vesk_attr_cause); }"));
  EXPECT_EQ(placed.at, 0u);
  EXPECT_GT(placed.index_of("Instrument"), placed.at);
  const TokenStream body = fn_body(c.out);
  bool in_enabled_branch = false;
  // `if !::vesk::Span::is_disabled(&__vesk_attr_span) { ... }`
  for (size_t i = 0; i + 12 < body.size(); ++i) {
    in_enabled_branch |= body[i].is_ident("if") && body[i + 1].is_punct('!') &&
                         body[i + 10].is_ident("is_disabled") && body[i + 12].is_group() &&
                         body[i + 12].stream.identity() == placed.in.identity();
  }
  EXPECT_TRUE(in_enabled_branch) << host::to_source(body);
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
