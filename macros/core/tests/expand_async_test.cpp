// Async-trait shapes: which bodies are recognised, which statement is replaced, the inner
// function's self type, and the replacement tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "attr/args.h"
#include "expand/async_trait.h"
#include "expand/block.h"
#include "expand/function.h"
#include "expand_tokens_test_util.h"
#include "model/item_fn.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"
#include "attr_test_util.h"

namespace vesk::expand {
namespace {

using host::TokenStream;
using syntax::Kind;
using syntax::Node;
using syntax::Role;
using syntax::testing::parse_all;
using tree_testing::reads_as;
using tree_testing::same_stream;

// Collects the body's direct statements in source order; the `target` indices and `Fixture::stmt`
// count in this list. Inner attributes take no index: in `{ #![allow(unused)] struct S;
// Box::pin(..) }` the struct is 0 and the call is 1. The function must have a braced body, as the
// block and its group are dereferenced unchecked.
std::vector<const Node*> statements(const Node& item_fn) {
  std::vector<const Node*> out;
  for (const Node* stmt : item_fn.node(Role::Block)->group(host::Delimiter::Brace)->nodes(Role::Stmt)) {
    out.push_back(stmt);
  }
  return out;
}

// Turns the result into a `std::optional`. The nodes it refers to are those of the tree passed in,
// not copies, which is why the tests can compare them by pointer.
std::optional<AsyncInfo> detect(const Node& item_fn) {
  const host::Opt<AsyncInfo> info =
      AsyncInfo::from_fn(host::test_arena(), syntax::ast::ItemFn::cast(&item_fn));
  if (!info) return std::nullopt;
  return *info;
}

// What detection should report. Block and BoxedBlock share the tag `AsyncBlock` and differ only in
// `boxed_pin`; InnerFn stands for `InnerAsyncFn`, and None for no result at all.
enum class Shape { None, Block, BoxedBlock, InnerFn };

struct DetectCase {
  const char* item;
  Shape shape;
  // For InnerFn this is the declaration of the inner function, not the call that uses it: in `{
  // Box::pin(inner(a)); async fn inner() {} }` it is 1. It is not read for None.
  int target = 0;             // index of the statement to replace among the body's statements
  // Null is an expectation too: an InnerFn case without a type asserts that none was found, as for
  // `_self: &&Foo`. The type is given without its reference, so `&'a mut Foo<T>` is expected as
  // `Foo<T>`.
  const char* self_type = nullptr;  // InnerFn: the `_self` type found, null for none
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its
// source text; it has to stay in the namespace of `DetectCase`.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.item; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, RecognisesTheShapeAndItsStatement) {
  const DetectCase& c = GetParam();
  auto parsed = parse_all(c.item, tree_testing::item_fn_of);
  // Stops the test here on a parse failure, because the node is dereferenced right below.
  ASSERT_TRUE(parsed.node);
  std::optional<AsyncInfo> info = detect(*parsed.node);
  if (c.shape == Shape::None) {
    EXPECT_FALSE(info.has_value());
    return;
  }
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->outer_fn.node(), parsed.node);
  const std::vector<const Node*> stmts = statements(*parsed.node);
  // Guards the indexing below; the size is cast because `target` is signed.
  ASSERT_LT(c.target, static_cast<int>(stmts.size()));
  // Compares node identity, not text, so two statements that read the same are still told apart,
  // as with the case that declares `inner` twice and expects the first.
  EXPECT_EQ(info->target_statement.node(), stmts[c.target]);
  if (c.shape == Shape::InnerFn) {
    EXPECT_EQ(info->future_kind.tag, FutureKind::Tag::InnerAsyncFn);
    EXPECT_EQ(info->future_kind.inner_fn.node(), stmts[c.target]->node(Role::Item));
    if (c.self_type) {
      ASSERT_TRUE(info->self_param_type);
      // Only the path inside the annotation is reported, with any leading `&` gone.
      EXPECT_EQ(info->self_param_type->kind, Kind::TypePath);
      EXPECT_TRUE(reads_as(syntax::print(*info->self_param_type), c.self_type));
    } else {
      EXPECT_FALSE(info->self_param_type);
    }
  } else {
    EXPECT_EQ(info->future_kind.tag, FutureKind::Tag::AsyncBlock);
    EXPECT_EQ(info->future_kind.boxed_pin, c.shape == Shape::BoxedBlock);
    ASSERT_TRUE(info->future_kind.async_block);
    EXPECT_EQ(info->future_kind.async_block->kind, Kind::ExprAsync);
    // A self type belongs to the inner-function shape alone, so both block shapes must leave it
    // unset.
    EXPECT_FALSE(info->self_param_type);
  }
}

// The last expression statement decides. In `Box::pin(async move {}); let x = 1; fn g() {} m!();`
// the `let`, the item and the macro after the call are passed over and the call is found, whereas
// in `Box::pin(async move {}); x` the final `x` is looked at instead and nothing is found. The
// call's first argument must be the async block itself, without parentheses, or a call of a plain
// name that a bodied `async fn` in the same body declares.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Detection,
    ::testing::Values(
        DetectCase{"async fn f() { Box::pin(async move {}) }", Shape::None},
        DetectCase{"fn f() {}", Shape::None},
        DetectCase{"fn f() { async move { 1 } }", Shape::Block},
        DetectCase{"fn f() { async move { 1 }; }", Shape::Block},
        DetectCase{"fn f() { async { 1 } }", Shape::Block},
        DetectCase{"fn f() { let a = 1; #[allow(unused)] async move { a } }", Shape::Block, 1},
        DetectCase{"fn f() { Box::pin(async move {}) }", Shape::BoxedBlock},
        DetectCase{"fn f() { std::boxed::Box::pin(async move {}) }", Shape::BoxedBlock},
        DetectCase{"fn f() { ::std::boxed::Box::pin(async move {}) }", Shape::BoxedBlock},
        // The segment before `pin` must be `Box` itself: the rewriting replaces the callee.
        DetectCase{"fn f() { MyBox::pin(async move {}) }", Shape::None},
        DetectCase{"fn f() { my::Box::pin(async move {}) }", Shape::BoxedBlock},
        DetectCase{"fn f() { Box::<F>::pin(async {}, 1) }", Shape::BoxedBlock},
        DetectCase{"fn f() { Box::pin(async move {}); let x = 1; fn g() {} m!(); }", Shape::BoxedBlock},
        DetectCase{"fn f() { Box::pin(async move {}); x }", Shape::None},
        DetectCase{"fn f() { Box::pin(async move {});; }", Shape::BoxedBlock},
        DetectCase{"fn f() { let x = async move {}; }", Shape::None},
        DetectCase{"fn f() { { Box::pin(async move {}) } }", Shape::None},
        DetectCase{"fn f() { Box::pin() }", Shape::None},
        DetectCase{"fn f() { Box::pin((async move {})) }", Shape::None},
        DetectCase{"fn f() { Box::new(async move {}) }", Shape::None},
        DetectCase{"fn f() { Box::pinned(async move {}) }", Shape::None},
        DetectCase{"fn f() { (Box::pin)(async move {}) }", Shape::None},
        DetectCase{"fn f() { x.pin(async move {}) }", Shape::None},
        DetectCase{"fn f() { async fn inner(a: u8) {} Box::pin(inner(a)) }", Shape::InnerFn, 0},
        DetectCase{"fn f() { Box::pin(inner(a)); async fn inner() {} }", Shape::InnerFn, 1},
        DetectCase{"fn f() { async fn inner() {} async fn inner() {} Box::pin(inner()) }", Shape::InnerFn, 0},
        DetectCase{"fn f() { fn helper() {} async fn inner() {} Box::pin(inner::<T>(a)) }", Shape::InnerFn, 1},
        DetectCase{"fn f() { Box::pin(inner(a)) }", Shape::None},
        // A declaration without a body is no future to instrument.
        DetectCase{"fn f() { async fn inner(); Box::pin(inner()) }", Shape::None},
        DetectCase{"fn f() { async fn inner(); async fn inner() {} Box::pin(inner()) }", Shape::InnerFn, 1},
        DetectCase{"fn f() { fn inner() {} Box::pin(inner(a)) }", Shape::None},
        DetectCase{"fn f() { async fn inner() {} Box::pin(Self::inner(a)) }", Shape::None},
        DetectCase{"fn f() { async fn inner() {} Box::pin(inner) }", Shape::None},
        DetectCase{"fn f() { async fn inner(_self: &Foo) {} Box::pin(inner(self)) }", Shape::InnerFn, 0, "Foo"},
        DetectCase{"fn f() { async fn inner(_self: &'a mut Foo<T>) {} Box::pin(inner(self)) }", Shape::InnerFn,
                   0, "Foo<T>"},
        DetectCase{"fn f() { async fn inner(mut _self: Foo) {} Box::pin(inner(self)) }", Shape::InnerFn, 0, "Foo"},
        DetectCase{"fn f() { async fn inner(_self: Box<Self>) {} Box::pin(inner(self)) }", Shape::InnerFn, 0,
                   "Box<Self>"},
        DetectCase{"fn f() { async fn inner(_self: <T as Tr>::Out) {} Box::pin(inner(self)) }", Shape::InnerFn,
                   0, "<T as Tr>::Out"},
        DetectCase{"fn f() { async fn inner(_self: &&Foo) {} Box::pin(inner(self)) }", Shape::InnerFn, 0},
        DetectCase{"fn f() { async fn inner(a: u8, _self: (Foo,), _self: &Bar) {} Box::pin(inner(a)) }",
                   Shape::InnerFn, 0, "Bar"},
        DetectCase{"fn f() { async fn inner(__self: &Foo, a: u8) {} Box::pin(inner(a)) }", Shape::InnerFn, 0}));

// The function item parsed, and the argument record read from `args`.
struct Fixture {
  // Its `node` is null when the text doesn't parse, so each test asserts it before calling
  // `params`, `stmt` or `rewrite`.
  syntax::testing::Parsed item;
  TokenStream args_tokens;
  // Parses the tokens anew on each call, so the code under test and the expected side each start
  // from a fresh record.
  attr::InstrumentArgs args() const { return attr::testing::parsed_args(args_tokens); }
  syntax::ast::ParamList params() const {
    return syntax::ast::ItemFn::cast(item.node).sig().params();
  }
  // The vector is a temporary, but it holds only pointers: the reference is to a node of the
  // parsed tree and stays good. The index is not checked.
  const Node& stmt(size_t i) const { return *statements(*item.node)[i]; }
};

Fixture fixture(const char* item, const char* args = "") {
  return Fixture{parse_all(item, tree_testing::item_fn_of), host::lex_tokens(args)};
}

// Runs detection and then generation, as one step. A missing shape is reported with `ADD_FAILURE`,
// since the `ASSERT_` macros can't be used in a function that returns a value, and the empty
// stream goes back to the caller.
TokenStream rewrite(const Fixture& f, std::string_view name = "f") {
  std::optional<AsyncInfo> info = detect(*f.item.node);
  if (!info) {
    ADD_FAILURE() << "no async-trait shape found";
    return {};
  }
  return info->gen_async(host::test_arena(), f.args(), host::str(name));
}

// gen_block of the async block found in statement `i` (directly or as Box::pin's argument).
TokenStream instrumented_block(const Fixture& f, const Node& async_block, std::string_view name = "f") {
  // The parameters come from the outer function, as the async block has none of its own, and the
  // empty `TypePath` matches detection, which finds no self type for block shapes.
  return gen_block(host::test_arena(), syntax::ast::Block::cast(async_block.node(Role::Block)),
                   f.params(), true, f.args(), host::str(name), syntax::ast::TypePath());
}

// Finds the block without the detection code, so the expected side doesn't depend on what is being
// tested. For a call it takes the first argument, so `pin(async { 1 }, extra)` gives `async { 1
// }`; the statement must be an expression, and a call must have an argument.
const Node& async_block_of(const Node& stmt) {
  const Node* expr = stmt.node(Role::Expr);
  if (expr->kind == Kind::ExprCall) {
    expr = expr->group(host::Delimiter::Parenthesis)->nodes(Role::Expr).front();
  }
  return *expr;
}

struct BlockCase {
  const char* item;
  const char* args;
  // Has to be the statement that detection picks, because the block generated from it is put into
  // `expected`.
  size_t target;         // the statement whose async block is instrumented
  const char* expected;  // the output, with `$block` standing for gen_block's tokens
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.item; }

class AsyncBlockRewrite : public ::testing::TestWithParam<BlockCase> {};

// Both sides get their block from `gen_block`, so this checks where the block lands and what
// surrounds it, not what the block contains.
TEST_P(AsyncBlockRewrite, ReplacesTheStatementByTheInstrumentedBlock) {
  const BlockCase& c = GetParam();
  Fixture f = fixture(c.item, c.args);
  ASSERT_TRUE(f.item.node);
  const TokenStream block = instrumented_block(f, async_block_of(f.stmt(c.target)));
  EXPECT_TRUE(same_stream(rewrite(f), tree_testing::filled(c.expected, "block", block)));
}

// The callee is always written out as `::std::boxed::Box::pin`, whatever path the user wrote.
// `Box::<F>::pin(#[cfg(x)] async { 1 }, extra)` thus loses `<F>` and `extra`, keeps the attribute
// on the block and gains `move`.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AsyncBlockRewrite,
    ::testing::Values(
        BlockCase{"fn f(&self, x: u32) -> P { Box::pin(async move { x + 1 }) }", "", 0,
                  "fn f(&self, x: u32) -> P { ::std::boxed::Box::pin(async move { $block }) }"},
        BlockCase{"fn f() { std::boxed::Box::pin(async move { 1 }); }", "", 0,
                  "fn f() { ::std::boxed::Box::pin(async move { $block }); }"},
        BlockCase{"fn f() { Box::<F>::pin(#[allow(unused)] #[cfg(x)] async { 1 }, extra) }", "", 0,
                  "fn f() { ::std::boxed::Box::pin(#[allow(unused)] #[cfg(x)] async move { $block }) }"},
        BlockCase{"fn f() { async move { 1 }; }", "", 0, "fn f() { async move { $block }; }"},
        // The statement keeps its `;`, so what follows it still parses.
        BlockCase{"fn f() { Box::pin(async {}); p!() }", "", 0,
                  "fn f() { ::std::boxed::Box::pin(async move { $block }); p!() }"},
        BlockCase{"fn f() { async { 1 }; let x = 1; }", "", 0,
                  "fn f() { async move { $block }; let x = 1; }"},
        BlockCase{"fn f() -> F { let a = 1; async { a } }", "", 1,
                  "fn f() -> F { let a = 1; async move { $block } }"},
        BlockCase{"#[inline] #[doc = \"d\"] pub(crate) unsafe fn f<T>(t: T) -> F where T: Send { "
                  "#![allow(unused)] struct S; Box::pin(async move { t }) }",
                  "", 1,
                  "#[inline] #[doc = \"d\"] pub(crate) unsafe fn f<T>(t: T) -> F where T: Send { "
                  "#![allow(unused)] struct S; ::std::boxed::Box::pin(async move { $block }) }"},
        // The future the body ends with is instrumented, not an equal one before it.
        BlockCase{"fn f() { async {}; async {}; }", "", 1, "fn f() { async {}; async move { $block }; }"},
        BlockCase{"fn f() -> F { Box::pin(async move { 1 }); Box::pin(async move { 1 }) }", "", 1,
                  "fn f() -> F { Box::pin(async move { 1 }); ::std::boxed::Box::pin(async move { $block }) }"},
        BlockCase{"fn f(a: u8) { Box::pin(async move { a }) }", "level = \"debug\", foo, err, ret", 0,
                  "fn f(a: u8) { ::std::boxed::Box::pin(async move { $block }) }"}));

TEST(AsyncBlockRewriteDetails, WrittenTokensCarryTheCallSiteSpan) {
  Fixture f = fixture("fn f() { Box::pin(async move { 1 }) }");
  ASSERT_TRUE(f.item.node);
  const TokenStream out = rewrite(f);
  // `rewrite` gives an empty stream on failure, and `out.size() - 1` would then wrap around.
  ASSERT_FALSE(out.empty());
  const host::TokenTree& body = out[out.size() - 1];
  ASSERT_TRUE(body.is_group(host::Delimiter::Brace));
  EXPECT_EQ(body.span, host::Span::call_site());
  // ::std::boxed::Box::pin ( async move { ... } )
  const TokenStream& stmts = body.stream;
  // Each `::` is two punctuation tokens: four of them make 8, the names `std`, `boxed`, `Box` and
  // `pin` make 12, and the argument group is the thirteenth, at index 12.
  ASSERT_EQ(stmts.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(stmts[i].span, host::Span::call_site()) << i;
  ASSERT_TRUE(stmts[12].is_group(host::Delimiter::Parenthesis));
  const TokenStream& call = stmts[12].stream;
  ASSERT_EQ(call.size(), 3u);
  EXPECT_TRUE(call[0].is_ident("async"));
  EXPECT_TRUE(call[1].is_ident("move"));
  EXPECT_EQ(call[2].span, host::Span::call_site());
  // The signature's tokens are the user's own.
  EXPECT_EQ(out[0].span, f.item.node->first_span());
}

// Every token's text in order, groups flattened with their delimiters.
void flatten(const TokenStream& s, std::vector<std::string>& out) {
  for (const host::TokenTree& t : s) {
    if (t.is_group()) {
      // Braces and brackets are written as parentheses too, so a searched run can't tell the
      // delimiters apart.
      out.push_back("(");
      flatten(t.stream, out);
      out.push_back(")");
    } else {
      // Punctuation gives one entry per character, so `::` is two entries. Literals keep their
      // quotes, which is why the span name is searched for as `"f"` with them.
      out.push_back(t.is_punct() ? std::string(1, t.ch) : t.is_ident() ? host::ident_text(t) : host::str(t.text));
    }
  }
}

std::vector<std::string> flat(const TokenStream& s) {
  std::vector<std::string> out;
  flatten(s, out);
  return out;
}

// The run must stand in consecutive entries, and the parentheses from `flatten` count as entries.
bool contains(const std::vector<std::string>& words, const std::vector<std::string>& run) {
  return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

TEST(InnerAsyncFnRewrite, ReplacesTheDeclarationByTheRewrittenFunction) {
  Fixture f = fixture(
      "fn f(&self, a: u8) -> P { #![allow(unused)] let b = 1; "
      "async fn inner(_self: &Foo, a: u8) -> u8 { a } Box::pin(inner(self, a)) }",
      "fields(s = self.len()), foo");
  ASSERT_TRUE(f.item.node);
  std::optional<AsyncInfo> info = detect(*f.item.node);
  // Both are needed below: the inner function is rewritten with the self type that detection
  // found.
  ASSERT_TRUE(info && info->self_param_type);
  model::MaybeItemFn inner = model::MaybeItemFn::from_item_fn(info->future_kind.inner_fn);
  // The name `f` is the default of `rewrite`, so both sides name the span alike.
  const TokenStream rewritten = gen_function(host::test_arena(), inner, f.args(), "f", info->self_param_type);
  // Only the declaration gives way to the new function; the `let`, the inner attribute and the
  // `Box::pin(inner(self, a))` call stay as written.
  const TokenStream expected = tree_testing::filled(
      "fn f(&self, a: u8) -> P { #![allow(unused)] let b = 1; $inner Box::pin(inner(self, a)) }",
      "inner", rewritten);
  EXPECT_TRUE(same_stream(rewrite(f), expected));
  // The span is named after the outer function, and `self` in the custom field reads `_self`.
  const std::vector<std::string> words = flat(rewritten);
  EXPECT_TRUE(contains(words, {"\"f\"", ","})) << host::to_source(rewritten);
  EXPECT_FALSE(contains(words, {"\"inner\""})) << host::to_source(rewritten);
  // A nested function can't use the outer `self`, so `s = self.len()` has to go through the
  // parameter `_self` to compile inside `inner`.
  EXPECT_TRUE(contains(words, {"s", "=", "_self", ".", "len"})) << host::to_source(rewritten);
}

}  // namespace
}  // namespace vesk::expand
