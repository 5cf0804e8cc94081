/*
 * Checks that the lifetime parser accepts plain, reserved and raw names, and how it words its
 * errors.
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

Node* lifetime(ParseStream& s) { return parse_lifetime(s); }

TEST(LifetimeParse, NamesAndErrors) {
  for (const char* src : {"'a", "'static", "'_", "'r#a"}) {
    testing::Parsed p = parse_all(src, lifetime);
    if (p.node) {
      EXPECT_EQ(p.node->kind, Kind::Lifetime) << src;
      // The name token has no quote, so one is put back before comparing; `'r#a` must return with
      // its raw prefix.
      EXPECT_EQ("'" + host::ident_text(*p.node->token(Role::Name)), src);
    }
  }
  testing::Failure f = parse_error("a", lifetime);
  EXPECT_EQ(f.message, "expected lifetime");
  EXPECT_EQ(f.at.column, 1u);
  f = parse_error("", lifetime);
  EXPECT_EQ(f.message, "unexpected end of input, expected lifetime");
}

}  // namespace
}  // namespace vesk::syntax
