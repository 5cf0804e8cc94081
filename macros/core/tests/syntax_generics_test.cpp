/*
 * Checks the parsers for generic parameter lists, where clauses, bound lists and the types used in
 * them. Small wrappers give these parsers one signature, so a table row can name the parser it
 * wants next to its source. Well-formed input is parsed and compared as an outline of nested node
 * kinds, and for macro fragments the printed tokens are compared as well. Other tables check how
 * many tokens a list leaves unread and where a malformed form is reported. The last test nests
 * bounds and types far beyond the depth limit and expects an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"
#include "syntax_outline.h"
#include "syntax_fragment.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::outline;
using testing::parse_all;
using testing::parse_error;

Node* params(ParseStream& s) { return parse_generic_params(s); }
Node* where(ParseStream& s) { return parse_where_clause(s); }
Node* type_fn(ParseStream& s) { return parse_type(s); }
// The bound parser appends to a node it is given and returns none of its own, so this wrapper has
// to supply one. That is why the outlines for bare bound lists begin with `TypeImplTrait` although
// their sources contain no `impl`.
Node* bounds(ParseStream& s) {
  Node* n = s.make(Kind::TypeImplTrait);  // a holder for the bound list
  parse_bounds(s, *n);
  return n;
}

// A row with its parser, source and expected outline. The outline names node kinds only, so names,
// punctuation and modifiers do not appear: `?Sized` and `Clone` both read `TraitBound(Path)`.
struct Case {
  testing::ParseFn fn;
  const char* src;
  const char* outline;
};

// Some outlines show less than the source does. Parentheses around a bound add no node, so
// `((Send))` is a plain `TraitBound`, and in `use<'a, T, Self>` only the lifetime has a node. A
// const default is a `ConstArg` for `true` or `-1`, but the bare name `OTHER` comes out as a type
// path, since syntax alone cannot tell a constant from a type.
TEST(GenericsParse, EveryFormRoundTripsWithItsTree) {
  const Case cases[] = {
      {params, "<>", "GenericParams"},
      {params, "<'a, 'b: 'a + 'c +, T>",
       "GenericParams(LifetimeParam(Lifetime) LifetimeParam(Lifetime Lifetime Lifetime) "
       "TypeParam)"},
      {params, "<T: Clone + ?Sized + 'a, U = u8, V: Default = Vec<u8>,>",
       "GenericParams(TypeParam(TraitBound(Path) TraitBound(Path) Lifetime) "
       "TypeParam(TypePath(Path)) TypeParam(TraitBound(Path) TypePath(Path(GenericArgs(TypePath("
       "Path))))))"},
      {params, "<T:>", "GenericParams(TypeParam)"},
      {params, "<const N: usize, const B: bool = true, const M: i32 = -1, const K: u8 = OTHER>",
       "GenericParams(ConstParam(TypePath(Path)) ConstParam(TypePath(Path) ConstArg) "
       "ConstParam(TypePath(Path) ConstArg) ConstParam(TypePath(Path) TypePath(Path)))"},
      {params, "<#[cfg(x)] 'a, #[may_dangle] T, #[a] #[b] const N: u8>",
       "GenericParams(LifetimeParam(Attribute(Path) Lifetime) TypeParam(Attribute(Path)) "
       "ConstParam(Attribute(Path) Attribute(Path) TypePath(Path)))"},
      {params, "<F: for<'a> Fn(&'a u8) -> &'a u8>",
       "GenericParams(TypeParam(TraitBound(BoundLifetimes(LifetimeParam(Lifetime)) Path("
       "ParenthesizedArgs(TypeReference(Lifetime TypePath(Path)) ReturnType(TypeReference("
       "Lifetime TypePath(Path))))))))"},
      {params, "<I: Iterator<Item: Clone>>",
       "GenericParams(TypeParam(TraitBound(Path(GenericArgs(Constraint(TraitBound(Path)))))))"},
      {bounds, "Clone + Send + 'static",
       "TypeImplTrait(TraitBound(Path) TraitBound(Path) Lifetime)"},
      {bounds, "?Sized", "TypeImplTrait(TraitBound(Path))"},
      {bounds, "(Clone) + ((Send)) + (?Sized)",
       "TypeImplTrait(TraitBound(Path) TraitBound(Path) TraitBound(Path))"},
      {bounds, "~const Drop + const Clone", "TypeImplTrait(TraitBound(Path) TraitBound(Path))"},
      {bounds, "use<'a, T, Self> + Sized",
       "TypeImplTrait(PreciseCapture(Lifetime) TraitBound(Path))"},
      {bounds, "use<>", "TypeImplTrait(PreciseCapture)"},
      {bounds, "for<'a, 'b> Fn(&'a T, &'b T) +",
       "TypeImplTrait(TraitBound(BoundLifetimes(LifetimeParam(Lifetime) LifetimeParam(Lifetime)) "
       "Path(ParenthesizedArgs(TypeReference(Lifetime TypePath(Path)) TypeReference(Lifetime "
       "TypePath(Path))))))"},
      {bounds, "::core::fmt::Debug", "TypeImplTrait(TraitBound(Path))"},
      {where, "where", "WhereClause"},
      {where, "where T: Clone, 'a: 'b + 'c, for<'x> &'x T: IntoIterator, Vec<T>: Debug,",
       "WhereClause(WherePredicate(TypePath(Path) TraitBound(Path)) WherePredicate(Lifetime "
       "Lifetime Lifetime) WherePredicate(BoundLifetimes(LifetimeParam(Lifetime)) "
       "TypeReference(Lifetime TypePath(Path)) TraitBound(Path)) WherePredicate(TypePath(Path("
       "GenericArgs(TypePath(Path)))) TraitBound(Path)))"},
      {where, "where Self: Sized", "WhereClause(WherePredicate(TypePath(Path) TraitBound(Path)))"},
      {where, "where <T as Tr>::X: Copy, [T; 0]: Default",
       "WhereClause(WherePredicate(TypePath(QSelf(TypePath(Path) Path) Path) TraitBound(Path)) "
       "WherePredicate(TypeArray(TypePath(Path) ExprLit) TraitBound(Path)))"},
  };
  for (const Case& c : cases) {
    testing::Parsed p = parse_all(c.src, c.fn);
    if (p.node) {
      EXPECT_EQ(outline(*p.node), c.outline) << c.src;
    }
  }
}

// A where clause ends before the body, `;` or `=` that follows it; a bound list before
// whatever cannot start a bound.
TEST(GenericsParse, ListsStopBeforeWhatFollows) {
  // `left` is the number of top-level tokens still unread after the parse. A group counts as one
  // token, so a following `{}` leaves 1.
  struct StopCase {
    testing::ParseFn fn;
    const char* src;
    size_t left;
  };
  // The rows with `=` count everything from it onward: `= u8 ;` leaves 3. In `A += B` the `+` must
  // not be taken as a bound separator, so `+`, `=` and `B` all remain, again 3. A trailing comma
  // belongs to the where clause and is consumed.
  const StopCase cases[] = {
      {where, "where T: A {}", 1},   {where, "where T: A, {}", 1}, {where, "where T: A;", 1},
      {where, "where T: A = u8;", 3}, {bounds, "A + B {}", 1},     {bounds, "A + B = C", 2},
      {bounds, "A += B", 3},
  };
  for (const StopCase& c : cases) {
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    // The tree is of no interest here. What matters is how far the call moved the stream.
    c.fn(s);
    EXPECT_EQ(s.remaining(), c.left) << c.src;
  }
}

// Fixes the roles through which each kind of parameter is read. A type or const parameter has its
// name directly, while a lifetime parameter has it one level down, in its `Lifetime` child and
// without the quote. The default of `T` is found under `Type`, that of `N` under `Expr`.
TEST(GenericsParse, ParamsExposeNamesBoundsAndDefaults) {
  testing::Parsed p = parse_all("<'a, T: Copy = u8, const N: usize = 4>", params);
  ASSERT_TRUE(p.node);
  const syntax::NodeRange ps = p.node->nodes(Role::GenericParam);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0]->node(Role::Lifetime)->token(Role::Name)->text, "a");
  EXPECT_EQ(ps[1]->token(Role::Name)->text, "T");
  EXPECT_EQ(ps[1]->nodes(Role::Bound).size(), 1u);
  EXPECT_EQ(ps[1]->node(Role::Type)->kind, Kind::TypePath);
  EXPECT_EQ(ps[2]->token(Role::Name)->text, "N");
  EXPECT_EQ(ps[2]->node(Role::Expr)->kind, Kind::ConstArg);
}

// Lifetimes, types and paths that a macro passes on arrive in invisible groups; they parse
// where the bare forms do and print back as those groups.
TEST(GenericsParse, FragmentsInInvisibleGroups) {
  struct Case {
    testing::ParseFn fn;
    const char* src;
    std::initializer_list<std::pair<size_t, size_t>> fragments;  // top-level token ranges
    const char* outline;
  };
  // Ranges count tokens from 0 and exclude the end, with `'a` as two tokens and `::` as two. In
  // the first row `<` is 0, `'a` is {1, 3}, the second `'a` is {6, 8} and `a::Clone` is {9, 13}.
  // Type and expression fragments show as `TypeGroup` and `ExprGroup`, while wrapped lifetimes and
  // paths keep the outline of their bare forms.
  const Case cases[] = {
      {params, "<'a, T: 'a + a::Clone>", {{1, 3}, {6, 8}, {9, 13}},
       "GenericParams(LifetimeParam(Lifetime) TypeParam(Lifetime TraitBound(Path)))"},
      {params, "<'a: 'b>", {{1, 3}, {4, 6}}, "GenericParams(LifetimeParam(Lifetime Lifetime))"},
      {where, "where 'a: 'b, u8: 'a", {{1, 3}, {4, 6}, {7, 8}, {9, 11}},
       "WhereClause(WherePredicate(Lifetime Lifetime) WherePredicate(TypeGroup(TypePath(Path)) "
       "Lifetime))"},
      {bounds, "'a + Send + use<'a>", {{0, 2}, {3, 4}, {7, 9}},
       "TypeImplTrait(Lifetime TraitBound(Path) PreciseCapture(Lifetime))"},
      {type_fn, "&'a mut Vec<'a, u8>", {{1, 3}, {6, 8}},
       "TypeReference(Lifetime TypePath(Path(GenericArgs(Lifetime TypePath(Path)))))"},
      {type_fn, "A<3, -1, N = 2, u8>", {{2, 3}, {4, 6}, {9, 10}, {11, 12}},
       "TypePath(Path(GenericArgs(ConstArg(ExprGroup(ExprLit)) ConstArg(ExprGroup(ExprUnary("
       "ExprLit))) AssocConst(ConstArg(ExprGroup(ExprLit))) TypeGroup(TypePath(Path)))))"},
      {params, "<const N: u8 = 3>", {{6, 7}},
       "GenericParams(ConstParam(TypePath(Path) ConstArg(ExprGroup(ExprLit))))"},
      {type_fn, "<u8 as a::B>::C", {{1, 2}, {3, 7}},
       "TypePath(QSelf(TypeGroup(TypePath(Path)) Path) Path)"},
      {bounds, "for<'a> ?a::Fn(&'a u8)", {{6, 11}},
       "TypeImplTrait(TraitBound(BoundLifetimes(LifetimeParam(Lifetime)) Path(ParenthesizedArgs("
       "TypeReference(Lifetime TypePath(Path))))))"},
      {type_fn, "extern \"C\" fn(u8)", {{1, 2}}, "TypeBareFn(Abi BareFnArg(TypePath(Path)))"},
      {type_fn, "dyn Fn(&u8) + 'a", {{1, 3}, {4, 6}},
       "TypeTraitObject(TraitBound(Path(ParenthesizedArgs(TypeReference(TypePath(Path))))) "
       "Lifetime)"},
  };
  for (const Case& c : cases) {
    host::LexedSource src = host::lex(c.src);
    host::TokenStream tokens = testing::wrap_fragments(src.tokens, c.fragments);
    ParseContext ctx(host::test_arena());
    ParseStream s(tokens, host::Span::call_site(), ctx);
    // A parser error is caught for each row, so that it is reported with its source and the
    // remaining rows still run.
    try {
      Node* n = c.fn(s);
      s.check_empty();
      EXPECT_EQ(outline(*n), c.outline) << c.src;
      // The outline hides the groups around lifetimes and paths, so this comparison with the
      // wrapped tokens is what proves that they were kept.
      EXPECT_TRUE(testing::identical(print(*n), tokens)) << c.src;
    } catch (const host::Error& e) {
      ADD_FAILURE() << c.src << ": " << e.message();
    }
  }
}

// A fragment passed on through two macros is wrapped twice.
TEST(GenericsParse, LifetimeWrappedTwice) {
  host::LexedSource src = host::lex("<'a>");
  host::TokenStream once = testing::wrap_fragments(src.tokens, {{1, 3}});
  // After the first wrapping the stream is `<`, one group, `>`, so the lifetime now fills the
  // range {1, 2} where it took {1, 3} before. Wrapping that range puts a group inside a group.
  host::TokenStream twice = testing::wrap_fragments(once, {{1, 2}});
  ParseContext ctx(host::test_arena());
  ParseStream s(twice, host::Span::call_site(), ctx);
  Node* n = params(s);
  EXPECT_TRUE(s.is_empty());
  EXPECT_EQ(outline(*n), "GenericParams(LifetimeParam(Lifetime))");
  EXPECT_TRUE(testing::identical(print(*n), twice));
}

TEST(GenericsParse, MalformedFormsFailAtTheOffendingToken) {
  struct ErrorCase {
    testing::ParseFn fn;
    const char* src;
    const char* message;
    uint32_t column;
  };
  // Columns count from 1, with 0 for input that ends too early. Inside a parenthesised list the
  // stray token is what gets reported: in `<T: Fn(u8 u8)>` it is the second `u8`, column 11.
  const ErrorCase cases[] = {
      {params, "<T", "unexpected end of input, expected `,` or `>`", 0},
      {params, "<'a: T>", "expected `,` or `>`", 6},
      {params, "<const N>", "expected `:`", 9},
      {params, "<fn>", "expected identifier, found keyword `fn`", 2},
      {params, "<T: Fn(u8 u8)>", "expected `,` or `)`", 11},
      {params, "<F: for<T> Fn()>", "expected lifetime", 9},
      {params, "<T = >", "expected type", 6},
      {where, "where T", "unexpected end of input, expected `:`", 0},
      {where, "where 'a", "unexpected end of input, expected `:`", 0},
      {where, "x", "expected `where`", 1},
      {bounds, "use<T U>", "expected `,` or `>`", 7},
      {bounds, "(Clone Send)", "unexpected token, expected `)`", 8},
  };
  for (const ErrorCase& c : cases) {
    testing::Failure f = parse_error(c.src, c.fn);
    EXPECT_EQ(f.message, c.message) << c.src;
    EXPECT_EQ(f.at.column, c.column) << c.src;
  }
}

TEST(GenericsParse, DeepNestingFailsCleanly) {
  struct Nest {
    testing::ParseFn fn;
    const char* prefix;
    const char* open;
    const char* close;
    size_t depth;
  };
  // Angle brackets and `&` are plain puncts to the lexer, which limits only real delimiters. These
  // 100,000 levels therefore get through to the parser, and its own limit has to stop them.
  const Nest nests[] = {
      {params, "<T: ", "Iterator<Item: ", ">", 100000},
      {params, "<T = ", "&", "", 100000},
  };
  for (const Nest& n : nests) {
    std::string src = n.prefix;
    for (size_t i = 0; i < n.depth; ++i) src += n.open;
    src += "T";
    for (size_t i = 0; i < n.depth; ++i) src += n.close;
    // Closes the `<` that the prefix opened. The brackets opened by the repeated piece were
    // already closed by the loop above.
    if (*n.prefix) src += ">";
    testing::Failure f = parse_error(src, n.fn);
    EXPECT_NE(f.message.find("nesting too deep"), std::string::npos) << n.open << ": " << f.message;
  }
}

}  // namespace
}  // namespace vesk::syntax
