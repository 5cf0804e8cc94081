/*
 * Checks that the visibility parser takes just the tokens of a visibility and leaves the rest. A
 * visibility is optional, so input without one gives a node with no children instead of an error.
 * Two tests drive the stream directly and count what remains, since leftovers are expected there;
 * the malformed cases go through the shared error helper.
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

Node* visibility(ParseStream& s) { return parse_visibility(s); }

TEST(VisibilityParse, FormsAndTheirRestriction) {
  struct Case {
    const char* src;
    // Counts token trees, so a parenthesised group is one: `pub (A, B)` leaves 1.
    size_t left;              // tokens after the visibility
    const char* restriction;  // the word or path in parentheses, "" when none
  };
  const Case cases[] = {
      {"", 0, ""},
      {"fn", 1, ""},
      {"crate fn", 2, ""},  // `crate` alone is not a visibility
      {"pub fn", 1, ""},
      {"pub(crate) fn", 1, "crate"},
      {"pub(self) fn", 1, "self"},
      {"pub(super) fn", 1, "super"},
      {"pub(in crate::a) fn", 1, "in crate::a"},
      {"pub(in super::super) fn", 1, "in super::super"},
      {"pub (A, B)", 1, ""},        // a tuple field's type, not a restriction
      {"pub (crate::A)", 1, ""},
  };
  for (const Case& c : cases) {
    host::LexedSource src = host::lex(c.src);
    ParseContext ctx(host::test_arena());
    ParseStream s(src.tokens, host::Span::call_site(), ctx);
    Node* vis = parse_visibility(s);
    ASSERT_EQ(vis->kind, Kind::Visibility);
    EXPECT_EQ(s.remaining(), c.left) << c.src;
    EXPECT_EQ(vis->children.empty(), !std::string(c.src).starts_with("pub")) << c.src;
    std::string restriction;
    // No group is found when the parentheses were left unread, as in `pub (crate::A)`, and the
    // restriction stays empty.
    if (const Node* g = vis->group(host::Delimiter::Parenthesis)) {
      const host::TokenStream printed = print(*g);
      for (const host::TokenTree& t : printed[0].stream) {
        // A space goes before an identifier unless it is first or follows a colon, so `in`,
        // `crate`, `:`, `:`, `a` become `in crate::a`.
        if (!restriction.empty() && t.is_ident() && !restriction.ends_with(":")) restriction += ' ';
        restriction += t.is_ident() ? host::ident_text(t) : std::string(1, t.ch);
      }
    }
    EXPECT_EQ(restriction, c.restriction) << c.src;
    host::TokenStream printed = print(*vis);
    host::TokenBuilder consumed(host::test_arena());
    // The printed length selects the prefix of the source to compare with: two trees for
    // `pub(crate) fn`.
    for (size_t i = 0; i < printed.size(); ++i) consumed.push(src.tokens[i]);
    EXPECT_TRUE(testing::identical(printed, consumed)) << c.src;
  }
}

TEST(VisibilityParse, VisFragmentInInvisibleGroup) {
  struct Case {
    const char* src;
    size_t wrapped;   // leading tokens that the fragment holds
    bool consumed;    // whether the group is taken as the visibility
  };
  const Case cases[] = {
      {"pub(crate) fn", 2, true},
      {"pub fn", 1, true},
      {"fn", 0, true},      // an empty `$vis`
      {"u8 x", 1, false},   // a `$t:ty` field type, not a visibility
  };
  for (const Case& c : cases) {
    host::LexedSource src = host::lex(c.src);
    // With wrapped at 0 an empty group is put in front of `fn`, giving two trees.
    host::TokenStream tokens = testing::wrap_fragments(src.tokens, {{0, c.wrapped}});
    ParseContext ctx(host::test_arena());
    ParseStream s(tokens, host::Span::call_site(), ctx);
    Node* vis = parse_visibility(s);
    // The size is taken after wrapping: `pub(crate) fn` is now a group and `fn`, so 1 remains.
    EXPECT_EQ(s.remaining(), tokens.size() - (c.consumed ? 1 : 0)) << c.src;
    EXPECT_EQ(vis->children.size(), c.consumed ? 1u : 0u) << c.src;
    if (c.consumed) {
      host::TokenBuilder first(host::test_arena());
      first.push(tokens[0]);
      EXPECT_TRUE(testing::identical(print(*vis), first)) << c.src;
    }
  }
}

TEST(VisibilityParse, MalformedRestrictionsFail) {
  // Input ending inside parentheses is reported at the closing one, column 7 in `pub(in)`, not at
  // the call site.
  const testing::ErrorCase cases[] = {
      {"pub(in)", "unexpected end of input, expected identifier", 7},
      {"pub(in a b)", "unexpected token, expected `)`", 10},
      {"pub(in fn)", "expected identifier, found keyword `fn`", 8},
  };
  testing::expect_errors(cases, visibility);
}

}  // namespace
}  // namespace vesk::syntax
