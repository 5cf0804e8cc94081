// Path strings, the identifier and type renamer, and the eraser of `impl Trait` and `!`.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expand/visitors.h"
#include "expand_tokens_test_util.h"

namespace vesk::expand {
namespace {

using syntax::Kind;
using syntax::Role;
using syntax::testing::parse_all;
using tree_testing::reads_as;

// One row for `path_to_string`: the source of a path and the text expected for it.
struct PathCase {
  const char* path;
  const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the path when a row
// fails; without it the report would show the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

class PathToString : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathToString, JoinsSegmentIdentifiers) {
  auto parsed = parse_all(GetParam().path, tree_testing::type_path_of);
  // The cast below needs a real node, so a path that does not parse must stop the test here.
  ASSERT_TRUE(parsed.node);
  EXPECT_EQ(path_to_string(host::test_arena(), syntax::ast::Path::cast(parsed.node)), GetParam().text);
}

// The rows pin down what is dropped and what is kept. A leading `::`, generic arguments with or
// without the turbofish, and the `(u8) -> u8` of `Fn` vanish, so `Box::<u8>::pin` gives
// `Box::pin`. The `r#` of a raw identifier stays, and so do `self`, `crate` and `Self`.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathToString,
    ::testing::Values(PathCase{"Box::pin", "Box::pin"}, PathCase{"Box::<u8>::pin", "Box::pin"},
                      PathCase{"::std::boxed::Box::pin", "std::boxed::Box::pin"},
                      PathCase{"std::boxed::Box::pin", "std::boxed::Box::pin"},
                      PathCase{"inner", "inner"}, PathCase{"r#type", "r#type"},
                      PathCase{"r#async::f", "r#async::f"},
                      PathCase{"Vec<T>::new", "Vec::new"}, PathCase{"Fn(u8) -> u8", "Fn"},
                      PathCase{"self::a", "self::a"}, PathCase{"crate::Self", "crate::Self"}));

// Parses `src` as an expression, runs `renamer` over it and prints the result.
host::TokenStream renamed(const char* src, IdentAndTypesRenamer& renamer) {
  // The renamer edits the parsed tree in place, so the tree has to be printed after the walk.
  // Source that does not parse gives an empty stream, which the caller then compares with its
  // expected text, instead of a null dereference.
  auto parsed = parse_all(src, tree_testing::expr_of);
  if (!parsed.node) return {};
  renamer.walk(*parsed.node);
  return syntax::print(*parsed.node);
}

// Span 0 is the default for tests that do not look at positions. `raw` marks an `r#` identifier,
// whose `text` is passed without the prefix.
host::TokenTree ident(const char* text, uint32_t span = 0, bool raw = false) {
  return host::TokenTree::ident(text, host::Span{span}, raw);
}

struct RenameCase {
  const char* expr;
  // Pairs in the order they are given to the renamer; the order decides the result when one pair's
  // target is another pair's source.
  std::vector<std::pair<const char*, const char*>> idents;
  bool self_to_foo;  // type pair ("Self", `Foo`)
  const char* expected;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.expr; }

class Renamer : public ::testing::TestWithParam<RenameCase> {};

TEST_P(Renamer, RenamesIdentifiersAndReplacesPathTypes) {
  const RenameCase& c = GetParam();
  IdentAndTypesRenamer renamer(host::test_arena());
  for (auto [from, to] : c.idents) renamer.ident_renames.push_back({ident(from), ident(to)});
  auto foo = parse_all("Foo", tree_testing::type_of);
  ASSERT_TRUE(foo.node);
  // The renamer gets its own copy of `Foo`, and only in rows that ask for it; in the others its
  // list of type replacements stays empty.
  if (c.self_to_foo) renamer.type_replacements.push_back({"Self", syntax::clone(*foo.node)});
  EXPECT_TRUE(reads_as(renamed(c.expr, renamer), c.expected)) << c.expr;
}

// Identifier pairs run in list order over the current name, not the original one. With a to b,
// then b to c, the `a` of `a + b` becomes `b` and then `c`, giving `c + c`; with the pairs
// swapped, the b-to-c pair is already past when `a` turns into `b`, giving `b + c`. A type pair
// replaces a whole type directly after `as` or in an expression path's generic arguments, but not
// the `Self` inside `&Self`, a cast's `Vec<Self>` or `<Self as Tr>::Out`. Macro arguments stay as
// written.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Renamer,
    ::testing::Values(
        RenameCase{"self.len()", {{"self", "_self"}}, false, "_self.len()"},
        RenameCase{"x.a", {{"a", "b"}}, false, "x.b"},
        RenameCase{"a::f()", {{"a", "b"}}, false, "b::f()"},
        RenameCase{"x.a(a)", {{"a", "b"}}, false, "x.b(b)"},
        RenameCase{"S { a: a }", {{"a", "b"}}, false, "S { b: b }"},
        RenameCase{"|a| a + c", {{"a", "b"}}, false, "|b| b + c"},
        RenameCase{"a + b", {{"a", "b"}, {"b", "c"}}, false, "c + c"},
        RenameCase{"a + b", {{"b", "c"}, {"a", "b"}}, false, "b + c"},
        RenameCase{"a", {{"a", "b"}, {"a", "c"}}, false, "b"},
        RenameCase{"a + c", {{"a", "b"}, {"b", "a"}, {"a", "c"}, {"c", "d"}}, false, "d + d"},
        RenameCase{"a", {{"a", "a"}, {"a", "b"}}, false, "b"},
        RenameCase{"format!(\"{}\", self.len())", {{"self", "_self"}}, false,
                   "format!(\"{}\", self.len())"},
        RenameCase{"f(self, vec![self])", {{"self", "_self"}}, false, "f(_self, vec![self])"},
        RenameCase{"x as Self", {}, true, "x as Foo"},
        RenameCase{"Vec::<Self>::new()", {}, true, "Vec::<Foo>::new()"},
        RenameCase{"x as &Self", {}, true, "x as &Self"},
        RenameCase{"x as Vec<Self>", {}, true, "x as Vec<Self>"},
        RenameCase{"Self::new()", {}, true, "Self::new()"},
        RenameCase{"Self::f(self) as Self", {{"self", "_self"}}, true, "Self::f(_self) as Foo"},
        RenameCase{"x as <Self as Tr>::Out", {}, true, "x as <Self as Tr>::Out"}));

// Two casts to `Self` share one replacement, so the result shows that it can be used more than
// once. The distinct span 77 tells the new identifier's position apart from that of the `self` it
// replaces.
TEST(RenamerDetails, RenamedIdentifierTakesTheReplacementsSpanAndReplacementIsCopied) {
  IdentAndTypesRenamer renamer(host::test_arena());
  renamer.ident_renames.push_back({ident("self", 0), ident("_self", 77)});
  auto foo = parse_all("Foo", tree_testing::type_of);
  ASSERT_TRUE(foo.node);
  renamer.type_replacements.push_back({"Self", syntax::clone(*foo.node)});

  auto parsed = parse_all("(self as Self, 1 as Self)", tree_testing::expr_of);
  ASSERT_TRUE(parsed.node);
  renamer.walk(*parsed.node);
  const host::TokenStream out = syntax::print(*parsed.node);
  EXPECT_TRUE(reads_as(out, "(_self as Foo, 1 as Foo)"));
  // The tuple prints as one parenthesised group. Its seven tokens are `_self as Foo , 1 as Foo`,
  // which puts the replaced names at 0, 2 and 6.
  ASSERT_EQ(out.size(), 1u);
  const host::TokenStream& inner = out[0].stream;
  ASSERT_EQ(inner.size(), 7u);
  EXPECT_EQ(inner[0].span, host::Span{77});
  const host::Span foo_span = foo.node->first_span();
  EXPECT_EQ(inner[2].span, foo_span);
  EXPECT_EQ(inner[6].span, foo_span);
  // The renamer's own lists are left as they were.
  EXPECT_TRUE(reads_as(syntax::print(*renamer.type_replacements[0].replacement), "Foo"));
  EXPECT_TRUE(renamer.ident_renames[0].to.is_ident("_self"));
}

// The pair's source is a raw identifier, so it matches `r#type`, also as a field name. `typ`
// stays, because the whole text must match and not just its start.
TEST(RenamerDetails, ComparesPrintedTextSoRawAndPlainDiffer) {
  IdentAndTypesRenamer renamer(host::test_arena());
  renamer.ident_renames.push_back({ident("type", 0, true), ident("kind")});
  EXPECT_TRUE(reads_as(renamed("r#type + x.r#type + typ", renamer), "kind + x.kind + typ"));
}

struct EraseCase {
  const char* type;
  const char* expected;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.type; }

class EraseImplTrait : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseImplTrait, ErasesAtAnyDepthAndLeavesTheInputAlone) {
  auto parsed = parse_all(GetParam().type, tree_testing::type_of);
  ASSERT_TRUE(parsed.node);
  // Printed before erasing; a stream taken only afterwards could not show that the input had
  // changed.
  const host::TokenStream before = syntax::print(*parsed.node);
  syntax::Node* erased = erase_impl_trait(*parsed.node);
  EXPECT_TRUE(reads_as(syntax::print(*erased), GetParam().expected)) << GetParam().type;
  EXPECT_TRUE(tree_testing::same_stream(syntax::print(*parsed.node), before));
}

// An `impl` type goes as a whole with its bounds, so the inner `impl Display` of `Box<impl Fn() ->
// impl Display>` leaves no second `_`. The references, tuples, arrays and generic arguments around
// it stay, with their lifetimes and `mut`. `!` is erased as a type, also in return position, but
// the `!` of a macro call is not. `dyn` types and macro tokens pass through.
INSTANTIATE_TEST_SUITE_P(
    Types, EraseImplTrait,
    ::testing::Values(EraseCase{"impl Iterator<Item = u8>", "_"}, EraseCase{"Box<impl Fn()>", "Box<_>"},
                      EraseCase{"(impl Display, u8)", "(_, u8)"}, EraseCase{"&impl Display", "&_"},
                      EraseCase{"&'a mut impl Display", "&'a mut _"},
                      EraseCase{"Result<impl Display, E>", "Result<_, E>"},
                      EraseCase{"impl Display + Send + 'static", "_"},
                      EraseCase{"Vec<Box<impl Fn() -> impl Display>>", "Vec<Box<_>>"},
                      EraseCase{"[impl Display; 2]", "[_; 2]"},
                      EraseCase{"Option<(u8, &mut impl Tr)>", "Option<(u8, &mut _)>"},
                      EraseCase{"!", "_"}, EraseCase{"Result<!, E>", "Result<_, E>"},
                      EraseCase{"fn() -> !", "fn() -> _"},
                      EraseCase{"Result<Vec<u8>, std::io::Error>", "Result<Vec<u8>, std::io::Error>"},
                      EraseCase{"&dyn Display", "&dyn Display"}, EraseCase{"u8", "u8"},
                      EraseCase{"m!(impl X)", "m!(impl X)"}));

TEST(EraseImplTraitDetails, UnderscoreIsAnInferredTypeWithTheErasedTypesSpan) {
  auto parsed = parse_all("Result<impl Display, !>", tree_testing::type_of);
  ASSERT_TRUE(parsed.node);
  syntax::Node* erased = erase_impl_trait(*parsed.node);
  const host::TokenStream original = syntax::print(*parsed.node);
  const host::TokenStream out = syntax::print(*erased);
  // Result < _ , _ >: the first `_` takes the span of `impl`, the second that of `!`.
  ASSERT_EQ(original.size(), 7u);
  // `impl Display` shrinks from two tokens to one, so what follows moves down by one: the `!` at 5
  // in the input corresponds to the `_` at 4 in the output.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_TRUE(out[2].is_ident("_"));
  EXPECT_EQ(out[2].span, original[2].span);
  EXPECT_TRUE(out[4].is_ident("_"));
  EXPECT_EQ(out[4].span, original[5].span);
}

TEST(EraseImplTraitDetails, ReplacementNodesAreInferredTypes) {
  auto parsed = parse_all("impl Display", tree_testing::type_of);
  ASSERT_TRUE(parsed.node);
  // Here the root itself is erased, so the change can be seen only through the returned node;
  // `parsed.node` still is the `impl` type.
  syntax::Node* erased = erase_impl_trait(*parsed.node);
  EXPECT_EQ(erased->kind, Kind::TypeInfer);
  // Printing as `_` is not enough: the node must also have the shape of an inferred type, with the
  // underscore token in a single keyword child.
  ASSERT_EQ(erased->children.size(), 1u);
  EXPECT_EQ(erased->children[0].role, Role::Keyword);
  EXPECT_EQ(erased->children[0].token->span, parsed.node->first_span());
}

}  // namespace
}  // namespace vesk::expand
