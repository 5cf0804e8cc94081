#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/arena.h"
#include "host/str.h"
#include "host/str_map.h"
#include "host/token.h"
#include "host/vec.h"
#include "syntax/lit.h"
#include "testing/lexer.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::host {
namespace {

// A stream is a view of the trees a builder holds; it lasts once the builder is done (a
// builder's array may move when it grows).
TEST(TokenStream, ViewsOfABuilder) {
  TokenBuilder b(test_arena());
  b.push(TokenTree::ident("x", Span{1}));
  for (uint32_t i = 0; i < 100; ++i) b.push(TokenTree::ident("y", Span{2 + i}));
  EXPECT_EQ(b.stream().size(), 101u);
  EXPECT_EQ(b.stream()[0].text, "x");
  EXPECT_EQ(b.stream()[100].span, Span{101});
  // A part of a stream shares its trees.
  const TokenStream tail = b.stream().sub(99);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(&tail[0], &b.stream()[99]);
  EXPECT_TRUE(b.stream().sub(200).empty());
}

TEST(Arena, GrowsBlocksAndKeepsWhatTheyHeld) {
  Arena arena;
  auto* small = static_cast<char*>(arena.alloc(3));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 8, 0u);
  // The last block grows in place; another one is copied.
  auto* p = static_cast<char*>(arena.alloc(16));
  std::memcpy(p, "0123456789abcdef", 16);
  EXPECT_EQ(arena.grow(p, 16, 16, 64), p);
  auto* q = static_cast<char*>(arena.grow(small, 3, 0, 32));
  EXPECT_NE(q, small);
  auto* moved = static_cast<char*>(arena.grow(p, 64, 16, 1 << 20));
  EXPECT_EQ(std::string(moved, 16), "0123456789abcdef");
  EXPECT_GE(arena.reserved(), size_t{1} << 20);
}

// A block with one owner, grown again and again, costs about its final size, not the sum
// of every size it had; its contents move with it.
TEST(Arena, GrowsASoleBlockWithoutLeavingItsOldSizesBehind) {
  Arena arena;
  bool own = false;
  size_t bytes = 8;
  auto* block = static_cast<uint32_t*>(arena.grow_sole(nullptr, 0, 0, bytes, own));
  block[0] = 7;
  size_t used = 4;
  for (; bytes < (size_t{64} << 20); bytes *= 2) {
    block = static_cast<uint32_t*>(arena.grow_sole(block, bytes, used, bytes * 2, own));
    block[bytes / 4] = static_cast<uint32_t>(bytes);  // the first word of the new half
    used = bytes + 4;
  }
  EXPECT_TRUE(own);
  EXPECT_EQ(block[0], 7u);
  EXPECT_EQ(block[(size_t{32} << 20) / 4], uint32_t{32} << 20);
  EXPECT_LT(arena.reserved(), bytes + bytes / 4);
}

TEST(Vec, GrowsAndCopiesAreViews) {
  Vec<int> v(test_arena());
  for (int i = 0; i < 1000; ++i) v.push_back(i);
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v[999], 999);
  Vec<int> copy = v;
  copy.pop_back();
  EXPECT_EQ(copy.size(), 999u);
  EXPECT_EQ(v.size(), 1000u);
}

TEST(StrMap, FindsEveryKeyItKeeps) {
  StrMap m(test_arena());
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("key" + std::to_string(i));
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(m.insert(str(keys[i]), static_cast<uint32_t>(i)));
  EXPECT_FALSE(m.insert("key7", 99));  // the first value stays
  m.assign("key8", 42);
  EXPECT_EQ(m.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint32_t* found = m.find(str(keys[i]));
    ASSERT_NE(found, nullptr) << keys[i];
    EXPECT_EQ(*found, i == 8 ? 42u : i);
  }
  EXPECT_EQ(m.find("key500"), nullptr);
  EXPECT_EQ(m.find(""), nullptr);
  EXPECT_FALSE(StrMap().contains("x"));  // an empty map holds nothing, without an arena
}

TEST(Text, JoinsPiecesAndNumbers) {
  Text t(test_arena());
  t << "expected `" << Str("::") << '`';
  t.number(0);
  t << ' ';
  t.number(18446744073709551615ull);
  EXPECT_EQ(t.str(), "expected `::`0 18446744073709551615");
}

TEST(SameTokens, IgnoresSpansAndOriginsButNothingElse) {
  auto lexed = [](const char* src) { return lex_tokens(src); };
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"a::b(1, \"x\")", "a :: b ( 1 , \"x\" )", true},  // different spans, same tokens
      {"a::b", "a: :b", false},                          // spacing
      {"r#a", "a", false},                               // raw flag
      {"(x)", "[x]", false},                             // delimiter
      {"{ (1) }", "{ (2) }", false},                     // nested contents
      {"{ (1) }", "{ (1) x }", false},                   // nested length
      {"1u8", "1", false},                               // literal text
      {"x", "'x'", false},                               // kind
      {"'a", "'a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_tokens(lexed(c.a), lexed(c.b)), c.same) << c.a << " vs " << c.b;
  }
  TokenTree t = TokenTree::ident("x", Span{1});
  TokenTree u = t;
  u.span = Span{7};
  u.origin = 3;
  EXPECT_TRUE(same_tokens(t, u));
}

TEST(TokenTree, StringLiteralEscapesWhatTheLanguageNeeds) {
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      {"ünï 😀", "\"ünï 😀\""},
      {"'single'", R"("'single'")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    const TokenTree t = TokenTree::string_literal(test_arena(), str(c.value), Span{4});
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.span, Span{4});
    // What the literal says is what the compiler reads back.
    Str value;
    ASSERT_TRUE(syntax::string_value(test_arena(), t.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace vesk::host
