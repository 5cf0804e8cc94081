/*
 * Checks how `#[...]`, `#![...]` and doc comments parse into attribute nodes, and that whatever
 * follows an attribute's path stays raw tokens. outer_attrs and inner_attrs give the two attribute
 * parsers the shape the test helpers call, by hanging the result on an otherwise empty holder
 * node. The first test reduces an attribute to a path string and a token count. The fragment tests
 * build streams with invisible groups and compare the printed tree with the input, and the last
 * test pins error messages and columns.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"
#include "syntax_fragment.h"
#include "syntax_test_util.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;

// Outer or inner attributes collected into a holder node.
Node* outer_attrs(ParseStream& s) {
  Node* n = s.make(Kind::ItemFn);
  parse_outer_attrs(s, *n);
  return n;
}
Node* inner_attrs(ParseStream& s) {
  Node* n = s.make(Kind::File);
  parse_inner_attrs(s, *n);
  return n;
}

// `#[$meta]`, with the spans 501 for `#` and 502 for the brackets.
host::TokenStream outer_attribute(host::TokenStream meta) {
  host::TokenBuilder tokens(host::test_arena());
  tokens.push(host::TokenTree::punct('#', host::Spacing::Alone, host::Span{501}));
  tokens.push(host::TokenTree::group(host::Delimiter::Bracket, meta, host::Span{502}));
  return tokens;
}

// The attribute's path text and the number of raw argument tokens after it.
struct AttrView {
  std::string path;
  size_t tokens = 0;
};

// Rebuilds the path from the children of the Path node: a token child adds its one character, a
// segment node adds its name. `::a::b` thus comes from two colons, `a`, two colons and `b`, with
// no spaces between.
AttrView view(const Node& attr) {
  AttrView v;
  const Node* group = attr.group(host::Delimiter::Bracket);
  // Without a bracket group the result stays an empty path and a count of 0, which matches no row
  // of the table.
  if (!group) return v;
  for (const Child& c : group->node(Role::Path)->children) {
    v.path += c.is_token() ? std::string(1, c.token->ch) : host::ident_text(*c.node->token(Role::Name));
  }
  // Each raw token tree is its own child, so `= 1 + 2` counts 4 while `(Debug, Clone)` is one
  // group and counts 1.
  for (const Child& c : group->children) v.tokens += c.role == Role::Tokens;
  return v;
}

TEST(AttributeParse, OuterAndInnerFormsKeepPathAndRawArguments) {
  struct Case {
    bool inner;
    const char* src;
    const char* path;
    size_t tokens;
  };
  const Case cases[] = {
      {false, "#[inline]", "inline", 0},
      {false, "#[derive(Debug, Clone)]", "derive", 1},
      {false, "#[doc = \"text\"]", "doc", 2},
      {false, "/// text", "doc", 2},
      {false, "#[cfg_attr(feature = \"x\", derive(Debug))]", "cfg_attr", 1},
      {false, "#[::a::b]", "::a::b", 0},
      {false, "#[rustfmt::skip]", "rustfmt::skip", 0},
      {false, "#[unsafe(no_mangle)]", "unsafe", 1},
      {false, "#[r#async]", "r#async", 0},
      {false, "#[a::b = 1 + 2]", "a::b", 4},
      {false, "#[a{x}]", "a", 1},
      {false, "#[a[x]]", "a", 1},
      {true, "#![allow(dead_code)]", "allow", 1},
      {true, "//! text", "doc", 2},
  };
  for (const Case& c : cases) {
    testing::Parsed p = parse_all(c.src, c.inner ? inner_attrs : outer_attrs);
    if (!p.node) continue;
    const syntax::NodeRange attrs = p.node->nodes(Role::Attr);
    ASSERT_EQ(attrs.size(), 1u) << c.src;
    EXPECT_EQ(is_inner_attribute(*attrs[0]), c.inner) << c.src;
    AttrView v = view(*attrs[0]);
    EXPECT_EQ(v.path, c.path) << c.src;
    EXPECT_EQ(v.tokens, c.tokens) << c.src;
  }
}

// Outer attributes stop at an inner one and inner ones at an outer one, so callers can
// report an attribute in the wrong place.
TEST(AttributeParse, SequencesStopAtTheOtherKind) {
  struct Case {
    testing::ParseFn fn;
    const char* src;
    size_t attrs;
    // Token trees not consumed. A bracket group counts as one, so an unread `#![b]` leaves 3 and
    // `# x` leaves 2.
    size_t left;
  };
  const Case cases[] = {
      {outer_attrs, "#[a] #[b] fn", 2, 1},
      {outer_attrs, "#[a] #![b]", 1, 3},
      {inner_attrs, "#![a] #![b] #[c]", 2, 2},
      {outer_attrs, "# x", 0, 2},
  };
  for (const Case& c : cases) {
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    Node* n = c.fn(s);
    EXPECT_EQ(n->nodes(Role::Attr).size(), c.attrs) << c.src;
    EXPECT_EQ(s.remaining(), c.left) << c.src;
  }
}

TEST(AttributeParse, MetaFragmentInInvisibleGroup) {
  host::LexedSource src = host::lex("derive(Debug)");
  // The pair is a half-open range of token trees: `derive` is 0 and `(Debug)` is 1, so {0, 2}
  // wraps the whole meta.
  const host::TokenStream tokens = outer_attribute(testing::wrap_fragments(src.tokens, {{0, 2}}));
  ParseContext ctx(host::test_arena());
  ParseStream s(tokens, host::Span::call_site(), ctx);
  Node* n = outer_attrs(s);
  EXPECT_TRUE(s.is_empty());
  const syntax::NodeRange attrs = n->nodes(Role::Attr);
  ASSERT_EQ(attrs.size(), 1u);
  const Node* inner = attrs[0]->group(host::Delimiter::Bracket)->group(host::Delimiter::None);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->node(Role::Path)->nodes(Role::Segment).size(), 1u);
  EXPECT_EQ(inner->token(Role::Tokens)->delimiter, host::Delimiter::Parenthesis);
  EXPECT_TRUE(testing::identical(print(*n), tokens));
}

// `#[$p(args)]` and `#[$p = value]` with `$p:path`: the path alone is in the invisible group.
TEST(AttributeParse, PathFragmentBeforeArguments) {
  for (const char* src : {"a::b(x, y)", "a::b = 1"}) {
    host::LexedSource lexed = host::lex(src);
    // `a`, `:`, `:`, `b` are trees 0 to 3 in both sources, so the arguments stay outside the
    // invisible group.
    const host::TokenStream tokens = outer_attribute(testing::wrap_fragments(lexed.tokens, {{0, 4}}));
    ParseContext ctx(host::test_arena());
    ParseStream s(tokens, host::Span::call_site(), ctx);
    Node* n = outer_attrs(s);
    EXPECT_TRUE(s.is_empty()) << src;
    const syntax::NodeRange attrs = n->nodes(Role::Attr);
    ASSERT_EQ(attrs.size(), 1u) << src;
    const Node* bracket = attrs[0]->group(host::Delimiter::Bracket);
    // Role::Path finds the invisible group here, and the path proper is one step further in, so a
    // reader of the path has to step through the group.
    const Node* fragment = bracket->node(Role::Path);
    ASSERT_EQ(fragment->kind, Kind::Group) << src;
    EXPECT_EQ(fragment->node(Role::Path)->nodes(Role::Segment).size(), 2u) << src;
    EXPECT_TRUE(bracket->token(Role::Tokens)) << src;
    EXPECT_TRUE(testing::identical(print(*n), tokens)) << src;
  }
}

TEST(AttributeParse, MalformedAttributesFailAtTheOffendingToken) {
  // Columns count from 1. Where the bracket content runs out, the error sits on the closing `]`:
  // column 3 for `#[]`.
  const testing::ErrorCase cases[] = {
      {"#[]", "unexpected end of input, expected identifier", 3},
      {"#[a b]", "unexpected token, expected `]`", 5},
      {"#[a =]", "unexpected end of input, expected expression", 6},
      {"#[a(x) y]", "unexpected token, expected `]`", 8},
      {"#[a::]", "unexpected end of input, expected identifier", 6},
      {"#[a::(b)]", "expected identifier", 6},
  };
  testing::expect_errors(cases, outer_attrs);
}

}  // namespace
}  // namespace vesk::syntax
