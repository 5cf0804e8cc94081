/*
 * Checks the type parser from four sides: the tree it builds, where it stops, the error it gives,
 * and how it bears deep or random input. The tables mostly go through parse_all and parse_error,
 * which require the whole snippet to be consumed; tests that leave tokens over or build their own
 * stream set up the ParseContext and ParseStream by hand. The error of a failed parse lands in its
 * ParseContext, so each parse gets a new context, while the arena behind them is shared.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "syntax/parse.h"
#include "syntax_fragment.h"
#include "syntax_outline.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::outline;
using testing::parse_all;
using testing::parse_error;

// Has the one signature that both users need: it converts to the ParseFn taken by parse_all and
// parse_error, and to the plain function pointer in the random test's table.
Node* type(ParseStream& s) { return parse_type(s); }

// The expected outline writes a node as its kind followed by its children in parentheses,
// separated by spaces. A node without children has no parentheses, so the source `()` gives just
// `TypeTuple`.
struct TypeCase {
  const char* src;
  const char* outline;
};

// Outlines drop names and keywords: `&'a mut T` and `&'static str` both give
// `TypeReference(Lifetime TypePath(Path))`. The round trip inside parse_all covers the dropped
// tokens, and a property of the tree that the outline hides needs a test of its own, as
// ReferenceKeepsLifetimeAndMutability does.
TEST(TypeParse, EveryFormRoundTripsWithItsTree) {
  // Several rows differ by a token or two but must give different trees: `(T)` is a TypeParen and
  // `(T,)` a TypeTuple; in generic arguments `Item = u8` is an AssocType, `Item: Clone + 'a` a
  // Constraint and `N = 3` an AssocConst. The joint pairs `&&` and `>>` must each count as two
  // tokens, giving two nested references in `&&T` and closing two lists in `Vec<Vec<u8>>`.
  const TypeCase cases[] = {
      {"u8", "TypePath(Path)"},
      {"::std::vec::Vec<T>", "TypePath(Path(GenericArgs(TypePath(Path))))"},
      {"Vec::<u8>", "TypePath(Path(GenericArgs(TypePath(Path))))"},
      {"Self::Item", "TypePath(Path)"},
      {"r#type", "TypePath(Path)"},
      {"&T", "TypeReference(TypePath(Path))"},
      {"&'a mut T", "TypeReference(Lifetime TypePath(Path))"},
      {"&&T", "TypeReference(TypeReference(TypePath(Path)))"},
      {"&'static str", "TypeReference(Lifetime TypePath(Path))"},
      {"*const T", "TypePtr(TypePath(Path))"},
      {"*mut dyn Any", "TypePtr(TypeTraitObject(TraitBound(Path)))"},
      {"[u8]", "TypeSlice(TypePath(Path))"},
      {"()", "TypeTuple"},
      {"(T,)", "TypeTuple(TypePath(Path))"},
      {"(A, B, C)", "TypeTuple(TypePath(Path) TypePath(Path) TypePath(Path))"},
      {"(T)", "TypeParen(TypePath(Path))"},
      {"!", "TypeNever"},
      {"_", "TypeInfer"},
      {"impl Iterator<Item = u8> + Send + 'a",
       "TypeImplTrait(TraitBound(Path(GenericArgs(AssocType(TypePath(Path))))) TraitBound(Path) "
       "Lifetime)"},
      {"impl Sized + use<'a, T, Self>", "TypeImplTrait(TraitBound(Path) PreciseCapture(Lifetime))"},
      {"impl Fn(u8) -> u8", "TypeImplTrait(TraitBound(Path(ParenthesizedArgs(TypePath(Path) "
                            "ReturnType(TypePath(Path))))))"},
      {"dyn Error + Send + Sync",
       "TypeTraitObject(TraitBound(Path) TraitBound(Path) TraitBound(Path))"},
      {"dyn for<'a> Fn(&'a T)",
       "TypeTraitObject(TraitBound(BoundLifetimes(LifetimeParam(Lifetime)) "
       "Path(ParenthesizedArgs(TypeReference(Lifetime TypePath(Path))))))"},
      // The `+ Send` belongs to the trait object, not to the return type of `Fn`.
      {"Box<dyn Fn() -> u8 + Send>",
       "TypePath(Path(GenericArgs(TypeTraitObject(TraitBound(Path(ParenthesizedArgs(ReturnType("
       "TypePath(Path))))) TraitBound(Path)))))"},
      {"Box<Trait + Send>",
       "TypePath(Path(GenericArgs(TypeTraitObject(TraitBound(Path) TraitBound(Path)))))"},
      {"(Trait) + Send + 'a", "TypeTraitObject(TraitBound(Path) TraitBound(Path) Lifetime)"},
      {"for<'a> Trait<'a>",
       "TypeTraitObject(TraitBound(BoundLifetimes(LifetimeParam(Lifetime)) Path(GenericArgs("
       "Lifetime))))"},
      {"&(dyn Any + Send)",
       "TypeReference(TypeParen(TypeTraitObject(TraitBound(Path) TraitBound(Path))))"},
      {"fn()", "TypeBareFn"},
      {"for<'a> fn(&'a u8) -> &'a u8",
       "TypeBareFn(BoundLifetimes(LifetimeParam(Lifetime)) BareFnArg(TypeReference(Lifetime "
       "TypePath(Path))) ReturnType(TypeReference(Lifetime TypePath(Path))))"},
      {"unsafe extern \"C\" fn(x: i32, _: u8, ...)",
       "TypeBareFn(Abi BareFnArg(TypePath(Path)) BareFnArg(TypePath(Path)) Variadic)"},
      {"extern fn(#[attr] a: u8)", "TypeBareFn(Abi BareFnArg(Attribute(Path) TypePath(Path)))"},
      {"<T as Trait>::Assoc", "TypePath(QSelf(TypePath(Path) Path) Path)"},
      {"<T>::Assoc", "TypePath(QSelf(TypePath(Path)) Path)"},
      {"<Vec<T> as IntoIterator>::Item",
       "TypePath(QSelf(TypePath(Path(GenericArgs(TypePath(Path)))) Path) Path)"},
      {"<<A as B>::C as D>::E",
       "TypePath(QSelf(TypePath(QSelf(TypePath(Path) Path) Path) Path) Path)"},
      {"m!(a b c)", "TypeMacro(Macro(Path))"},
      {"a::b![x]", "TypeMacro(Macro(Path))"},
      {"Vec<Vec<u8>>", "TypePath(Path(GenericArgs(TypePath(Path(GenericArgs(TypePath(Path)))))))"},
      {"A<'a, 3, -1, true, 'x'>", "TypePath(Path(GenericArgs(Lifetime ConstArg ConstArg ConstArg "
                                  "ConstArg)))"},
      {"I<Item = u8, Item<'b> = &'b u8, Item: Clone + 'a, N = 3, M = -2>",
       "TypePath(Path(GenericArgs(AssocType(TypePath(Path)) AssocType(GenericArgs(Lifetime) "
       "TypeReference(Lifetime TypePath(Path))) Constraint(TraitBound(Path) Lifetime) "
       "AssocConst(ConstArg) AssocConst(ConstArg))))"},
      {"Option<fn() -> u8>", "TypePath(Path(GenericArgs(TypeBareFn(ReturnType(TypePath(Path))))))"},
      {"Vec<>", "TypePath(Path(GenericArgs))"},
      {"HashMap<K, V,>", "TypePath(Path(GenericArgs(TypePath(Path) TypePath(Path))))"},
  };
  for (const TypeCase& c : cases) {
    testing::Parsed p = parse_all(c.src, type);
    // On null, parse_all has already recorded the failure; the guard avoids the dereference and
    // lets the remaining rows run.
    if (p.node) {
      EXPECT_EQ(outline(*p.node), c.outline) << c.src;
    }
  }
}

// Array lengths and block arguments are expressions, parsed by the expression parser.
TEST(TypeParse, ArrayLengthsAndBlockArgumentsAreExpressions) {
  // The `;` is what turns a slice into an array: `[u8]` is a TypeSlice, `[u8; 4]` a TypeArray with
  // the length as its second child. A braced argument shows its whole block below ConstArg,
  // whereas a literal argument such as `3` is a bare ConstArg.
  const TypeCase cases[] = {
      {"[u8; 4]", "TypeArray(TypePath(Path) ExprLit)"},
      {"[[u8; N]; 2 * M]", "TypeArray(TypeArray(TypePath(Path) ExprPath(Path)) ExprBinary(ExprLit "
                           "ExprPath(Path)))"},
      {"A<{ N + 1 }>",
       "TypePath(Path(GenericArgs(ConstArg(Block(StmtExpr(ExprBinary(ExprPath(Path) "
       "ExprLit)))))))"},
  };
  for (const TypeCase& c : cases) {
    testing::Parsed p = parse_all(c.src, type);
    if (p.node) {
      EXPECT_EQ(outline(*p.node), c.outline) << c.src;
    }
  }
}

TEST(TypeParse, ReferenceKeepsLifetimeAndMutability) {
  testing::Parsed p = parse_all("&'a mut [T]", type);
  ASSERT_TRUE(p.node);
  ASSERT_EQ(p.node->kind, Kind::TypeReference);
  // The lookups go by role, not by child position, so they hold whether or not the optional parts
  // are there.
  const Node* lt = p.node->node(Role::Lifetime);
  ASSERT_TRUE(lt);
  // The name has no quote, because the lexer splits `'a` into a joint `'` and the identifier `a`.
  EXPECT_EQ(lt->token(Role::Name)->text, "a");
  EXPECT_TRUE(p.node->has_keyword(syntax::keyword::Mut));
  EXPECT_EQ(p.node->node(Role::Type)->kind, Kind::TypeSlice);
}

// The type ends where the surrounding syntax takes over: a joint `>=` or `>>=` after
// generic arguments, a comparison `<=`, and, without plus, an addition.
TEST(TypeParse, StopsBeforeTheTokensThatFollowIt) {
  struct StopCase {
    const char* src;
    bool allow_plus;
    // Only its first character is compared, which is enough because a punctuation token holds a
    // single character.
    const char* rest;  // the first token left
  };
  // In `Vec<Vec<u8>>= x` the lexer yields `>`, `>` and `=` as separate joint tokens; each argument
  // list takes one `>` and the `=` stays. In `u8 <= y` the `<` must not open generic arguments,
  // and in `u8 != y` the `!` must not start a macro as it does in `m!(a b c)`.
  const StopCase cases[] = {
      {"Vec<u8>= x", true, "="},
      {"Vec<Vec<u8>>= x", true, "="},
      {"u8 <= y", true, "<"},
      {"usize + 1", false, "+"},
      {"impl A + B", false, "+"},
      {"(A) + B", false, "+"},
      {"u8 != y", true, "!"},
      {"T: Clone", true, ":"},
  };
  for (const StopCase& c : cases) {
    // parse_all is no use here, since it fails when tokens are left over, and leftover tokens are
    // what these rows are about.
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    Node* ty = c.allow_plus ? parse_type(s) : parse_type_no_plus(s);
    ASSERT_TRUE(ty) << c.src;
    // Has to come before the peek, whose result is dereferenced.
    ASSERT_FALSE(s.is_empty()) << c.src;
    EXPECT_TRUE(s.peek_tree()->is_punct(c.rest[0])) << c.src;
  }
}

TEST(TypeParse, MalformedTypesFailAtTheOffendingToken) {
  // Columns start at 1 and name the token that could not be accepted: in `Vec<u8 u16>` the `u16`
  // starts at column 8. In `Vec<u8>>` the type itself parses, and the error comes from the check
  // that nothing is left, at the second `>`. In `(&T) + Send` the error points at the `+`, because
  // only there does the left side turn out to need a path.
  const testing::ErrorCase cases[] = {
      {"", "unexpected end of input, expected type", 0},
      {"{}", "expected type", 1},
      {"*u8", "expected `const` or `mut`", 2},
      {"&'a", "unexpected end of input, expected type", 0},
      {"&mut", "unexpected end of input, expected type", 0},
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", 0},
      {"Vec<u8 u16>", "expected `,` or `>`", 8},
      {"Vec<", "unexpected end of input, expected type", 0},
      {"(u8 u16)", "expected `,` or `)`", 5},
      {"[u8 u16]", "expected `;` or `]`", 5},
      {"fn", "unexpected end of input, expected `(`", 0},
      {"fn(a b)", "expected `,` or `)`", 6},
      {"unsafe u8", "expected `fn`", 8},
      {"<T as Tr", "unexpected end of input, expected `>`", 0},
      {"<T u8>", "expected `as` or `>`", 4},
      {"<T as Tr>", "unexpected end of input, expected `::`", 0},
      {"impl", "unexpected end of input, expected trait bound", 0},
      {"dyn 5", "expected trait bound", 5},
      {"a::fn", "expected identifier, found keyword `fn`", 4},
      {"a::", "unexpected end of input, expected identifier", 0},
      {"Vec<u8>>", "unexpected token", 8},
      {"Fn(u8) ->", "unexpected end of input, expected type", 0},
      {"(&T) + Send", "expected a path on the left-hand side of `+`", 6},
  };
  testing::expect_errors(cases, type);
}

// A macro passes a `$t:ty` fragment on in an invisible group; it parses as one type and
// prints back as that group.
TEST(TypeParse, InvisibleGroupsHoldOneType) {
  host::LexedSource src = host::lex("Vec<u8> x");
  // The source lexes to five tokens, `Vec`, `<`, `u8`, `>` and `x`; the first four make up the
  // type and index 4 is the `x` that must stay unread.
  const host::TokenStream inner = src.tokens.sub(0, 4);
  host::TokenBuilder tokens(host::test_arena());
  // Id 100 lies outside the ids 1 to 5 that the lexer gave out here, so the group's span cannot be
  // mistaken for that of a source token.
  tokens.push(host::TokenTree::group(host::Delimiter::None, inner, host::Span{100}));
  tokens.push(src.tokens[4]);
  ParseContext ctx(host::test_arena());
  ParseStream s(tokens.stream(), host::Span::call_site(), ctx);
  Node* ty = parse_type(s);
  ASSERT_TRUE(ty);
  EXPECT_EQ(outline(*ty), "TypeGroup(TypePath(Path(GenericArgs(TypePath(Path)))))");
  // The group counts as one token tree however much it holds, so one tree, the `x`, remains.
  EXPECT_EQ(s.remaining(), 1u);
  host::TokenStream printed = print(*ty);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].is_group(host::Delimiter::None));
  // Compares spans as well as text, so the contents must be the original tokens and not equal
  // copies made while printing.
  EXPECT_TRUE(testing::identical(printed[0].stream, inner));
}

// Input nested far deeper than the limit fails with the nesting error, not a crash.
// Delimiter nesting is capped lower by the lexer itself, so group forms nest to that cap.
TEST(TypeParse, DeepNestingFailsCleanly) {
  struct Nest {
    const char* open;
    const char* close;
    size_t depth;
  };
  // Each row nests through a different construct, and so through a different recursive route in
  // the parser. The source is `open` repeated, one `T`, then `close` repeated: two levels of the
  // `<` row read `<<T as T>::X as T>::X`. The `dyn Fn(` row cannot go deeper than kMaxLexNesting,
  // because the lexer would then throw before the parser ran.
  const Nest nests[] = {{"&", "", 100000},          {"Vec<", ">", 100000},
                        {"*const ", "", 100000},    {"<", " as T>::X", 100000},
                        {"fn() -> ", "", 100000},   {"impl Into<", ">", 100000},
                        // Three levels for each delimiter (delimited types of one level
                        // each parse as deep as the input may nest: syntax_limits_test).
                        {"dyn Fn(", ")", host::kMaxLexNesting}};
  for (const Nest& n : nests) {
    std::string src;
    for (size_t i = 0; i < n.depth; ++i) src += n.open;
    src += "T";
    for (size_t i = 0; i < n.depth; ++i) src += n.close;
    testing::Failure f = parse_error(src, type);
    // Matches only the words that the level limit and the stack limit have in common, so either
    // refusal passes and the test does not depend on which one is reached first.
    EXPECT_NE(f.message.find("nesting too deep"), std::string::npos) << n.open << ": " << f.message;
  }
}

// Random sequences of the tokens these parsers care about, some with a macro fragment's
// invisible group, either parse and print back exactly, or fail with a parse error: never an
// internal error, a crash or (under the sanitizers) undefined behaviour.
TEST(TypeParse, RandomTokenSequencesParseOrFailCleanly) {
  const char* pieces[] = {"&", "&&", "'a", "mut", "dyn", "impl", "Fn", "(", ")", "[", "]", "<",
                          ">", ">>", ",", ";", "::", "+", "?", "Sized", "for", "fn", "unsafe",
                          "extern", "\"C\"", "->", "_", "!", "*", "const", "T", "as", "=", ":",
                          "{", "}", "1", "-", "use", "...", "where", "pub", "crate", "in", "#"};
  using Entry = Node* (*)(ParseStream&);
  const Entry entries[] = {
      type,
      [](ParseStream& s) { return parse_type_no_plus(s); },
      [](ParseStream& s) { return parse_path(s, PathStyle::Type); },
      [](ParseStream& s) { return parse_generic_params(s); },
      [](ParseStream& s) { return parse_where_clause(s); },
      [](ParseStream& s) {
        // Attributes and bounds are added to a node handed in, so this entry needs one to collect
        // them. The kind is borrowed: no `impl` keyword is read. The parts are added in source
        // order, which the comparison with the printed tokens relies on.
        Node* n = s.make(Kind::TypeImplTrait);
        const bool ok = parse_outer_attrs(s, *n) && n->add(Role::Vis, parse_visibility(s)) &&
                        parse_bounds(s, *n);
        return ok ? n : nullptr;
      },
  };
  // The fixed seed makes a failure repeatable. The output of std::mt19937 is laid down by the
  // standard, and reducing it with `%` keeps the sequences equal across standard libraries, which
  // std::uniform_int_distribution would not promise.
  std::mt19937 rng(20261221);
  size_t parsed = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    std::string src;
    for (size_t i = 0, n = 1 + rng() % 10; i < n; ++i) {
      // The space after each piece keeps neighbours from merging into another token: `>` followed
      // by `=` stays two alone tokens, and joint punctuation arises only within a piece such as
      // `>>` or `->`.
      src += pieces[rng() % std::size(pieces)];
      src += ' ';
    }
    host::LexedSource lexed;
    try {
      lexed = host::lex(src);
    } catch (const host::LexError&) {
      continue;  // unbalanced delimiters
    }
    // Every other input has a random range in an invisible group, as a macro fragment.
    host::TokenStream tokens = lexed.tokens;
    // The emptiness test also keeps the `%` below from dividing by zero.
    if (iter % 2 && !tokens.empty()) {
      const size_t first = rng() % tokens.size();
      // Gives a half-open range that is never empty and never runs past the end: with 5 trees and
      // first = 2, last is 3, 4 or 5. Positions count top-level trees, so a delimited group is
      // wrapped whole or not at all.
      const size_t last = first + 1 + rng() % (tokens.size() - first);
      tokens = testing::wrap_fragments(tokens, {{first, last}});
    }
    for (Entry entry : entries) {
      // All entries read the same tokens, but each needs its own context, or an error left by one
      // would be seen by the next.
      ParseContext ctx(host::test_arena());
      ParseStream s(tokens, host::Span::call_site(), ctx);
      Node* node = entry(s);
      if (!node || !s.check_empty()) {
        // Covers both ways to fail, a null node and leftover input; either must leave an error
        // behind, so that a caller is never refused without a message.
        ASSERT_TRUE(ctx.error) << "a failed parse records its error: " << src;
        continue;
      }
      ASSERT_TRUE(testing::identical(print(*node), tokens)) << src;
      // Counts pairs of input and entry point, so one input can add up to six.
      ++parsed;
    }
  }
  EXPECT_GT(parsed, 0u);  // the generator does reach well-formed input
}

}  // namespace
}  // namespace vesk::syntax
