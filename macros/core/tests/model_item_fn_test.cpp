// The function item model, built by the lenient reading and by conversion from a complete
// parse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "expand_test_util.h"
#include "model/item_fn.h"
#include "syntax/parse.h"
#include "syntax_test_util.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::expand::testing {
namespace {

using model::MaybeItemFn;

// The lenient reading of all of `tokens`; its error, if any, in `error`.
MaybeItemFn lenient(const TokenStream& tokens, host::Error* error = nullptr) {
  // The context holds the error of a failed reading and is local to this call, so the error has to
  // be copied out before returning.
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(tokens, Span::call_site(), ctx);
  MaybeItemFn f;
  // The emptiness check runs only after a successful parse, so an earlier error is not followed by
  // a second complaint. Tokens left over after the body count as a failure too.
  if (!MaybeItemFn::parse(s, f) || !s.check_empty()) {
    // A caller that passes `error` expects a failure and judges it itself; on success its error
    // stays untouched, which is how it notices that bad input was accepted. Without `error`, a
    // failure is recorded against the running test, but the function still returns whatever `f`
    // holds by then.
    if (error) {
      *error = ctx.error;
    } else {
      ADD_FAILURE() << "the lenient reading failed: " << ctx.error.message();
    }
  }
  return f;
}

// Parses all of `tokens` as a complete function item, then builds the model from the typed view of
// that tree. The expectation does not stop the call, so sources that only the lenient reading
// accepts must be kept away from here by the caller.
MaybeItemFn converted(const TokenStream& tokens) {
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(tokens, Span::call_site(), ctx);
  syntax::Node* item = syntax::parse_item_fn(s);
  EXPECT_TRUE(item && s.check_empty()) << ctx.error.message();
  return MaybeItemFn::from_item_fn(syntax::ast::ItemFn::cast(item));
}

// Writes the attributes one after another into a single stream, so a whole list can be compared
// with one source string. An empty list gives an empty stream, which matches "".
TokenStream printed(const host::Vec<syntax::ast::Attribute>& attributes) {
  TokenBuilder out(host::test_arena());
  for (const auto& a : attributes) syntax::print(*a, out);
  return out;
}

TEST(MaybeItemFn, PartsByEitherReading) {
  struct Case {
    const char* src;
    const char* outer;
    const char* vis_and_sig;
    // Only attributes between the signature and the opening brace count here. Those written inside
    // the braces stay at the front of `lenient_body`, while the conversion separates them: `{
    // #![a] #![b] let x = 1; x }` has no lenient inner attributes but two converted ones.
    const char* lenient_inner;
    const char* lenient_body;
    // nullptr: the item does not parse completely, so it is never converted.
    const char* converted_inner;
    // Null together with `converted_inner`; only that one is tested before converting.
    const char* converted_body;
  };
  // Two sources cannot be converted: one has an attribute before the brace, the other a `let`
  // without a value. The last case shows that doc comments of both styles arrive as `#[doc = ...]`
  // attributes, in source order with the ordinary ones.
  const Case cases[] = {
      {"fn f() {}", "", "fn f()", "", "", "", ""},
      {"fn f() { #![allow(unreachable_code)] 1 }", "", "fn f()", "",
       "#![allow(unreachable_code)] 1", "#![allow(unreachable_code)]", "1"},
      {"fn f() { #![a] #![b] let x = 1; x }", "", "fn f()", "", "#![a] #![b] let x = 1; x",
       "#![a] #![b]", "let x = 1; x"},
      {"fn f() #![allow(dead_code)] { a }", "", "fn f()", "#![allow(dead_code)]", "a", nullptr,
       nullptr},
      {"fn f(a: u8) { let x = ; }", "", "fn f(a: u8)", "", "let x = ;", nullptr, nullptr},
      {"fn f<T>(t: T) -> T where T: Copy { t }", "", "fn f<T>(t: T) -> T where T: Copy", "", "t",
       "", "t"},
      {"/// one\n#[inline]\n/** two */\npub(crate) unsafe fn f() { x; y }",
       "#[doc = \" one\"] #[inline] #[doc = \" two \"]", "pub(crate) unsafe fn f()", "", "x; y",
       "", "x; y"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.src);
    const host::LexedSource src = host::lex(k.src);
    // Every source in the table ends with its body, so the last tree is the brace group whose
    // spans and contents are expected below.
    const TokenTree& braces = src.tokens[src.tokens.size() - 1];
    std::vector<MaybeItemFn> built;
    built.push_back(lenient(src.tokens));
    // This tests the pointer, not the text: "" still means that the item is converted and should
    // have no inner attributes.
    if (k.converted_inner) built.push_back(converted(src.tokens));
    // Index 0 is the lenient reading and index 1, if present, the converted one; `way` picks the
    // matching expected column below.
    for (size_t way = 0; way < built.size(); ++way) {
      const MaybeItemFn& f = built[way];
      EXPECT_TRUE(same_as(printed(f.outer_attributes), k.outer));
      // Visibility and signature go into one builder because the expected text holds both. A
      // function without a visibility adds nothing in front of `fn`.
      TokenBuilder head(host::test_arena());
      syntax::print(*f.visibility, head);
      syntax::print(*f.signature, head);
      EXPECT_TRUE(same_as(head, k.vis_and_sig));
      EXPECT_TRUE(same_as(printed(f.inner_attributes), way ? k.converted_inner : k.lenient_inner));
      EXPECT_TRUE(same_as(f.body, way ? k.converted_body : k.lenient_body));
      // Whole, open and close spans are compared separately, since a model could keep one and lose
      // the others.
      EXPECT_EQ(f.brace_span.whole, braces.span);
      EXPECT_EQ(f.brace_span.open, braces.open);
      EXPECT_EQ(f.brace_span.close, braces.close);
    }
    // Read leniently, the body is the user's tokens, spans and all.
    EXPECT_TRUE(syntax::testing::identical(built[0].body, braces.stream));
  }
}

// Printed statements keep their spans: without inner attributes the converted body is the
// user's tokens exactly.
TEST(MaybeItemFn, ConvertedBodyKeepsSpans) {
  // The sources mix the statement forms whose printing could drop or reorder tokens: a pattern, a
  // block expression without a semicolon, a macro call, a nested item, a lone `;` and a trailing
  // expression.
  for (const char* src : {"fn f() { let (a, b) = g(); if a { return b; } h!(x); b }",
                          "fn f() { struct S; impl S { fn m(&self) {} } ; 1 + 1 }"}) {
    const host::LexedSource lexed_src = host::lex(src);
    const MaybeItemFn f = converted(lexed_src.tokens);
    EXPECT_TRUE(syntax::testing::identical(f.body, lexed_src.tokens[lexed_src.tokens.size() - 1].stream))
        << src << "\n  got: " << host::to_source(f.body);
  }
}

TEST(MaybeItemFn, LenientReadingNeedsABraceGroup) {
  struct Case {
    const char* src;
    const char* message;
    // Columns count from one: in `fn f();` the `;` is the seventh character. The case that runs
    // out of input expects 0, as there is no token to point at.
    uint32_t column;
  };
  const Case cases[] = {
      {"fn f();", "expected `{`", 7},
      {"fn f() (x)", "expected `{`", 8},
      {"fn f() -> u8", "unexpected end of input, expected `{`", 0},
  };
  for (const Case& k : cases) {
    const host::LexedSource src = host::lex(k.src);
    host::Error e;
    lenient(src.tokens, &e);
    // Without an error there is no message or span worth comparing, so the test stops here.
    ASSERT_TRUE(e) << k.src << " was accepted";
    EXPECT_EQ(e.message(), k.message) << k.src;
    EXPECT_EQ(src.location(e.span()).column, k.column) << k.src;
  }
}

TEST(MaybeItemFn, LenientReadingLooksThroughAnInvisibleGroupAroundTheBody) {
  // `fn f() $body` in a declarative macro, with `$body:block`.
  TokenStream tokens = lexed("fn f() { x }");
  TokenBuilder wrapped(host::test_arena());
  // Copies everything but the last tree, the braces, which are wrapped instead. Writing `i + 1 <
  // size` avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) wrapped.push(tokens[i]);
  const host::TokenTree& braces = tokens[tokens.size() - 1];
  // The wrapper has a span of its own, 99, so the span checks below can tell its delimiters from
  // the braces inside it.
  wrapped.push(host::TokenTree::group(host::Delimiter::None, host::one(host::test_arena(), braces), Span{99}));
  const MaybeItemFn f = lenient(wrapped);
  EXPECT_TRUE(same_as(f.body, "x"));
  EXPECT_EQ(f.brace_span.open.id, braces.open.id);
  EXPECT_EQ(f.brace_span.close.id, braces.close.id);
}

// What the entry asks of the item has one answer, however the item was read.
TEST(MaybeItemFn, NameAndConstnessByEitherReading) {
  struct Case {
    const char* src;
    bool parses;  // completely, so that it is converted too
    // The name includes the `r#` of a raw identifier, so `r#type` must not come back as `type`.
    const char* name;
    bool is_const;
  };
  const Case cases[] = {
      {"fn f() {}", true, "f", false},
      {"pub const unsafe fn r#type() -> u8 { 1 }", true, "r#type", true},
      {"const fn g() { let x = ; }", false, "g", true},
      {"async fn r#async() { x }", true, "r#async", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.src);
    const host::LexedSource src = host::lex(k.src);
    std::vector<MaybeItemFn> built;
    built.push_back(lenient(src.tokens));
    // `const fn g() { let x = ; }` has a broken body, so only the lenient reading answers for it;
    // name and constness must not depend on the body parsing.
    if (k.parses) built.push_back(converted(src.tokens));
    for (const MaybeItemFn& f : built) {
      EXPECT_EQ(f.name(host::test_arena()), k.name);
      EXPECT_EQ(f.is_const(), k.is_const);
    }
  }
}

}  // namespace
}  // namespace vesk::expand::testing
