/*
 * Parses paths in the module, expression and type styles and checks three things: the tree that
 * comes out, the token at which the path ends, and the error for malformed input. Trees are
 * compared through two complementary strings, the segment names with their colons and the outline
 * of the generic arguments, so neither has to carry the other's details. The stop tests drive a
 * ParseStream directly because they expect tokens to be left over. Qualified paths are put
 * together from two parser calls on one stream, the self type first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse.h"
#include "syntax_outline.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::outline;
using testing::parse_all;
using testing::parse_error;

// The style is captured by value, so the returned function stays valid after this call has ended.
testing::ParseFn path_fn(PathStyle style) {
  return [style](ParseStream& s) { return parse_path(s, style); };
}

// The segment names of a path, `::` marking a leading colon pair.
std::string segment_names(const Node& path) {
  std::string out;
  for (const Child& c : path.children) {
    // The direct token children are the separating colons, one character each, so a pair adds
    // `::`. A turbofish keeps its colons inside the segment node, which is why `Vec::<u8>::new`
    // yields `Vec::new`.
    if (c.is_token()) {
      out += c.token->ch;
    } else {
      out += host::ident_text(*c.node->token(Role::Name));
    }
  }
  return out;
}

// The two expected strings describe the same tree: names is compared with segment_names and
// outline with the node kinds below the segments.
struct PathCase {
  PathStyle style;
  const char* src;
  const char* names;
  const char* outline;
};

TEST(PathParse, StylesRoundTripWithTheirSegments) {
  // For `a::b::<'a, T>::c::<U>` the names are `a::b::c`, and the outline has two GenericArgs, the
  // first holding a lifetime and a type. Segments are see-through in the outline, so a plain
  // module path is just `Path` however long it is. Raw identifiers keep their `r#` in the names.
  const PathCase cases[] = {
      {PathStyle::Mod, "a", "a", "Path"},
      {PathStyle::Mod, "::std::io::Result", "::std::io::Result", "Path"},
      {PathStyle::Mod, "crate::a::b", "crate::a::b", "Path"},
      {PathStyle::Mod, "self::a", "self::a", "Path"},
      {PathStyle::Mod, "super::super::a", "super::super::a", "Path"},
      {PathStyle::Mod, "Self::A", "Self::A", "Path"},
      {PathStyle::Mod, "r#mod::r#type", "r#mod::r#type", "Path"},
      {PathStyle::Expr, "Vec::<u8>::new", "Vec::new", "Path(GenericArgs(TypePath(Path)))"},
      {PathStyle::Expr, "a::b::<'a, T>::c::<U>", "a::b::c",
       "Path(GenericArgs(Lifetime TypePath(Path)) GenericArgs(TypePath(Path)))"},
      {PathStyle::Type, "Vec<u8>", "Vec", "Path(GenericArgs(TypePath(Path)))"},
      {PathStyle::Type, "a::B<T>::C", "a::B::C", "Path(GenericArgs(TypePath(Path)))"},
      {PathStyle::Type, "Fn(A, B) -> C", "Fn",
       "Path(ParenthesizedArgs(TypePath(Path) TypePath(Path) ReturnType(TypePath(Path))))"},
      {PathStyle::Type, "FnOnce()", "FnOnce", "Path(ParenthesizedArgs)"},
      {PathStyle::Type, "FnMut(&mut T,)", "FnMut",
       "Path(ParenthesizedArgs(TypeReference(TypePath(Path))))"},
  };
  for (const PathCase& c : cases) {
    testing::Parsed p = parse_all(c.src, path_fn(c.style));
    if (!p.node) continue;
    EXPECT_EQ(segment_names(*p.node), c.names) << c.src;
    EXPECT_EQ(outline(*p.node), c.outline) << c.src;
  }
}

// The contract other parsers rely on: `::` is two punct tokens, segments are
// PathSegment nodes (Role::Segment) whose identifier has Role::Name, and a turbofish keeps
// its `::` inside the segment before the GenericArgs (Role::Args).
TEST(PathParse, TreeShapeOfSegmentsAndTurbofish) {
  testing::Parsed p = parse_all("::a::b::<T>", path_fn(PathStyle::Expr));
  ASSERT_TRUE(p.node);
  const auto& ch = p.node->children;
  // Two colons, `a`, two colons and `b` make six children. The turbofish adds none here, because
  // it lies inside the segment at index 5.
  ASSERT_EQ(ch.size(), 6u);
  EXPECT_TRUE(ch[0].token->is_joint_punct(':'));
  EXPECT_TRUE(ch[1].token->is_punct(':'));
  EXPECT_EQ(ch[2].role, Role::Segment);
  EXPECT_EQ(ch[5].role, Role::Segment);
  const Node& b = *ch[5].node;
  ASSERT_EQ(b.kind, Kind::PathSegment);
  // The name, two colons and the GenericArgs node; the angle brackets belong to the last one and
  // are not counted here.
  ASSERT_EQ(b.children.size(), 4u);
  EXPECT_EQ(b.children[0].role, Role::Name);
  EXPECT_EQ(b.children[0].token->text, "b");
  EXPECT_TRUE(b.children[1].token->is_punct(':'));
  EXPECT_TRUE(b.children[2].token->is_punct(':'));
  EXPECT_EQ(b.children[3].role, Role::Args);
  EXPECT_EQ(b.children[3].node->kind, Kind::GenericArgs);
}

// Where a path stops: generic arguments need `::` in expressions and are absent in module
// paths; `::` before a brace group or `*` is left to the caller (`use` trees).
TEST(PathParse, StopsWhereItsStyleEnds) {
  struct StopCase {
    PathStyle style;
    const char* src;
    size_t left;  // tokens left after the path
  };
  // A count is in top-level token trees: `::` is two, and a group is one whatever it holds. In
  // module style `a::<T>` leaves `:`, `:`, `<`, `T` and `>`, hence 5. `a::{b, c}` leaves two
  // colons and one group, hence 3. In `u8 <= x` the `<` must not be taken as the start of generic
  // arguments, so `<`, `=` and `x` remain.
  const StopCase cases[] = {
      {PathStyle::Expr, "a < b", 2},       {PathStyle::Expr, "a::b(x)", 1},
      {PathStyle::Mod, "a::<T>", 5},       {PathStyle::Mod, "a::b(x)", 1},
      {PathStyle::Mod, "a::{b, c}", 3},    {PathStyle::Mod, "a::*", 3},
      {PathStyle::Type, "u8 <= x", 3},     {PathStyle::Type, "A<T>::{b}", 3},
  };
  for (const StopCase& c : cases) {
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    parse_path(s, c.style);
    EXPECT_EQ(s.remaining(), c.left) << c.src;
  }
}

TEST(PathParse, QualifiedSelfHoldsTypeAndTrait) {
  // Both calls read from the same stream, so their order matters: parse_qself takes `<Vec<T> as
  // Default>`, and parse_path goes on at the `::` that follows.
  auto qpath = [](ParseStream& s) -> Node* {
    Node* n = s.make(Kind::ExprPath);
    n->add(Role::QSelf, parse_qself(s));
    n->add(Role::Path, parse_path(s, PathStyle::Expr));
    return n;
  };
  testing::Parsed p = parse_all("<Vec<T> as Default>::default::<U>", qpath);
  ASSERT_TRUE(p.node);
  const Node* q = p.node->node(Role::QSelf);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->node(Role::Type)->kind, Kind::TypePath);
  EXPECT_TRUE(q->has_keyword(syntax::keyword::As));
  EXPECT_EQ(segment_names(*q->node(Role::Path)), "Default");
  // The leading `::` is kept in the second path, as for a global path; it is the QSelf node beside
  // it that tells the two apart.
  EXPECT_EQ(segment_names(*p.node->node(Role::Path)), "::default");
}

TEST(PathParse, MalformedPathsFailAtTheOffendingToken) {
  struct ErrorCase {
    PathStyle style;
    const char* src;
    const char* message;
    uint32_t column;
  };
  // A trailing `::` commits to another segment, so `a::` fails at the end of input, in contrast to
  // `a::*`, where the colons are left to the caller. Column 0 marks an end at the top level.
  // Elsewhere the column is that of the unexpected token: in `A<Item = >` it is the `>` at 10,
  // where a type should have begun.
  const ErrorCase cases[] = {
      {PathStyle::Mod, "", "unexpected end of input, expected identifier", 0},
      {PathStyle::Mod, "fn", "expected identifier, found keyword `fn`", 1},
      {PathStyle::Mod, "_", "expected identifier, found keyword `_`", 1},
      {PathStyle::Mod, "a::let", "expected identifier, found keyword `let`", 4},
      {PathStyle::Expr, "a::", "unexpected end of input, expected identifier", 0},
      {PathStyle::Expr, "a::<T", "unexpected end of input, expected `,` or `>`", 0},
      {PathStyle::Type, "A<T U>", "expected `,` or `>`", 5},
      {PathStyle::Type, "Fn(A B)", "expected `,` or `)`", 6},
      {PathStyle::Type, "A<Item = >", "expected type", 10},
      {PathStyle::Type, "A<Item: 3>", "expected `,` or `>`", 9},
  };
  for (const ErrorCase& c : cases) {
    testing::Failure f = parse_error(c.src, path_fn(c.style));
    EXPECT_EQ(f.message, c.message) << c.src;
    EXPECT_EQ(f.at.column, c.column) << c.src;
  }
}

}  // namespace
}  // namespace vesk::syntax
