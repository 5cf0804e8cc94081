#include "host/codec.h"
#include "testing/encode_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "answer_reader.h"
#include "testing/lexer.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"

namespace vesk::host {
namespace {

// The decoded input of a valid buffer; a test failure otherwise.
DecodedInput decoded(const std::vector<uint8_t>& buf) {
  const Result<DecodedInput> in = decode_input(test_arena(), buf.data(), buf.size());
  EXPECT_TRUE(in) << in.error().message();
  return *in;
}

// Why decoding fails; empty when it succeeds.
std::string decode_problem(const uint8_t* data, size_t len) {
  const Result<DecodedInput> in = decode_input(test_arena(), data, len);
  return in ? "" : str(in.error().message());
}

// The answer for `stream`, as bytes.
std::vector<uint8_t> answer(TokenStream stream, const DecodedInput& in) {
  ByteBuffer out;
  const Error e = encode_output(test_arena(), stream, in, out);
  EXPECT_FALSE(e) << e.message();
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Trees in pre-order (a group before its contents), across several streams.
void preorder(const TokenStream& s, std::vector<const TokenTree*>& out) {
  for (const TokenTree& t : s) {
    out.push_back(&t);
    if (t.is_group()) preorder(t.stream, out);
  }
}

// Tokens and all spans equal.
bool identical(const TokenStream& a, const TokenStream& b) {
  if (!same_tokens(a, b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].span == b[i].span)) return false;
    if (a[i].is_group() && (!(a[i].open == b[i].open) || !(a[i].close == b[i].close) ||
                            !identical(a[i].stream, b[i].stream))) {
      return false;
    }
  }
  return true;
}

struct Sample {
  LexedSource args, item;
  uint32_t span_count;
  std::vector<uint8_t> buffer;
};

// Arguments and item lexed separately; the item's span ids continue after the arguments'.
Sample sample() {
  Sample s{lex("level = \"info\", skip(a)"),
           lex("/// doc\nfn r#f<'a>(a: &'a [u8; 0x10]) -> f64 { b\"x\"; 1.5e3 }"), 0, {}};
  const uint32_t offset = static_cast<uint32_t>(s.args.locations.size() - 1);
  std::function<TokenStream(const TokenStream&)> shift = [&](const TokenStream& in) {
    TokenBuilder out(host::test_arena());
    for (TokenTree t : in) {
      t.span.id += offset;
      if (t.is_group()) {
        t.open.id += offset;
        t.close.id += offset;
        t.stream = shift(t.stream);
      }
      out.push(t);
    }
    return out.stream();
  };
  s.item.tokens = shift(s.item.tokens);
  s.span_count = static_cast<uint32_t>(s.args.locations.size() + s.item.locations.size() - 1);
  s.buffer = encode_input(wire::Mode::Instrument, s.args.tokens, s.item.tokens, s.span_count);
  return s;
}

TEST(Codec, InputRoundTripKeepsTokensSpansAndNumbersOriginsInPreOrder) {
  const Sample s = sample();
  const DecodedInput in = decoded(s.buffer);
  EXPECT_EQ(in.mode, wire::Mode::Instrument);
  EXPECT_EQ(in.span_count, s.span_count);
  EXPECT_TRUE(identical(in.args, s.args.tokens));
  EXPECT_TRUE(identical(in.item, s.item.tokens));

  std::vector<const TokenTree*> trees;
  preorder(in.args, trees);
  preorder(in.item, trees);
  ASSERT_EQ(trees.size(), in.original_count);
  for (size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(trees[i]->origin, i);
    EXPECT_EQ(in.originals[i], trees[i]);
  }
}

TEST(Codec, EveryModeDecodes) {
  for (wire::Mode m : {wire::Mode::Instrument, wire::Mode::Copy, wire::Mode::InternalError, wire::Mode::MalformedOutput}) {
    const auto buf = encode_input(m, {}, lex_tokens("x"), 2);
    EXPECT_EQ(decoded(buf).mode, m);
  }
}

TEST(Codec, OutputSendsUnchangedTreesAsReferencesAndChangedOnesAsNewTokens) {
  // args: `a`          origins: 0
  // item: `f ( x , y )` origins: f=1, group=2, x=3, ,=4, y=5
  const auto buf = encode_input(wire::Mode::Instrument, lex_tokens("a"), lex_tokens("f(x, y)"), 20);
  const DecodedInput in = decoded(buf);

  // Handed back as it came: every top-level tree is a reference.
  EXPECT_EQ(testing::describe_output(answer(in.item, in)), "ref(1) ref(2)");
  // Argument tokens placed in the output are references too.
  TokenBuilder mixed(test_arena());
  mixed.append(in.args);
  mixed.append(in.item);
  EXPECT_EQ(testing::describe_output(answer(mixed, in)), "ref(0) ref(1) ref(2)");

  // A changed group is new, with its whole span; its unchanged children stay references.
  TokenBuilder changed(host::test_arena());
  changed.push(in.item[0]);
  TokenTree group = in.item[1];
  TokenBuilder contents(test_arena());
  contents.append(group.stream);
  contents.push(TokenTree::punct('!', Spacing::Joint, Span{0}));
  group.stream = contents.stream();
  changed.push(group);
  // The group's whole contents, unchanged and in order, go as one entry; a part of them, or
  // the same trees in another order, go tree by tree.
  EXPECT_EQ(testing::describe_output(answer(changed, in)), "ref(1) (@2 contents(2) !~@0)");
  const TokenStream xy = in.item[1].stream;
  TokenBuilder part(test_arena());
  part.push(xy[0]);
  part.push(xy[1]);
  EXPECT_EQ(testing::describe_output(answer(part, in)), "ref(3) ref(4)");
  TokenBuilder reordered(test_arena());
  for (const size_t i : {2, 1, 0}) reordered.push(xy[i]);
  EXPECT_EQ(testing::describe_output(answer(reordered, in)), "ref(5) ref(4) ref(3)");

  // A tree whose text, span or spacing differs from its origin is sent as a new token.
  TokenTree renamed = in.item[0];
  renamed.text = "g";
  TokenTree moved = in.item[0];
  moved.span = Span{7};
  TokenTree respaced = in.item[1].stream[1];
  respaced.spacing = Spacing::Joint;
  TokenTree fresh = TokenTree::literal("1", Span{0});
  TokenBuilder out(host::test_arena());
  for (const TokenTree& t : {renamed, moved, respaced, fresh}) out.push(t);
  EXPECT_EQ(testing::describe_output(answer(out, in)), "g@1 f@7 ,~@5 1@0");

  // An origin number outside the input never becomes a reference.
  TokenTree stray = TokenTree::ident("z", Span{1});
  stray.origin = 999;
  TokenBuilder s(host::test_arena());
  s.push(stray);
  EXPECT_EQ(testing::describe_output(answer(s, in)), "z@1");
}

TEST(Codec, FailureAnswerCarriesTheMessage) {
  ByteBuffer out;
  out.u8(0);  // a started answer is replaced
  encode_failure("boom", out);
  const std::vector<uint8_t> buf(out.data(), out.data() + out.size());
  ASSERT_EQ(buf.size(), 1u + 4u + 4u);
  EXPECT_EQ(buf[0], 1);
  testing::OutputReader r{buf, 1};
  EXPECT_EQ(r.text(), "boom");
}

void expect_codec_error(const std::vector<uint8_t>& buf, const std::string& what,
                        const std::string& message) {
  const std::string problem = decode_problem(buf.data(), buf.size());
  EXPECT_NE(problem, "") << what << ": decoded";
  EXPECT_NE(problem.find(message), std::string::npos) << what << ": " << problem;
}

std::vector<uint8_t> header(uint8_t mode, uint32_t spans) {
  std::vector<uint8_t> b = {'V', 'S', 'K', '1', mode};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(spans >> (8 * i)));
  return b;
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(Codec, MalformedBuffersAreCodecErrors) {
  const Sample s = sample();
  // Every truncation of a valid buffer.
  for (size_t n = 0; n < s.buffer.size(); ++n) {
    std::vector<uint8_t> cut(s.buffer.begin(), s.buffer.begin() + n);
    EXPECT_NE(decode_problem(cut.data(), cut.size()), "") << "cut at " << n;
  }
  EXPECT_EQ(decode_problem(nullptr, 4), "null input buffer");

  struct Case {
    const char* what;
    std::vector<uint8_t> buf;
    const char* message;
  };
  std::vector<Case> cases;
  auto with = [](std::vector<uint8_t> b, std::initializer_list<uint8_t> tail) {
    b.insert(b.end(), tail);
    return b;
  };
  auto one_tree = [&](std::initializer_list<uint8_t> tree, uint32_t spans = 10) {
    std::vector<uint8_t> b = header(0, spans);
    put32(b, 0);  // no args
    put32(b, 1);
    return with(b, tree);
  };
  std::vector<uint8_t> magic = s.buffer;
  magic[0] = 'X';
  cases.push_back({"magic", magic, "magic"});
  cases.push_back({"mode", with(header(9, 1), {0, 0, 0, 0, 0, 0, 0, 0}), "mode"});
  cases.push_back({"no call site", with(header(0, 0), {0, 0, 0, 0, 0, 0, 0, 0}), "call-site"});
  cases.push_back({"kind", one_tree({7, 1, 0, 0, 0}), "kind"});
  cases.push_back({"delimiter", one_tree({0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
                   "delimiter"});
  cases.push_back({"spacing", one_tree({2, 1, 0, 0, 0, '+', 2}), "spacing"});
  cases.push_back({"span out of range", one_tree({2, 10, 0, 0, 0, '+', 0}), "span id"});
  cases.push_back({"huge span", one_tree({3, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}), "span id"});
  cases.push_back({"empty ident", one_tree({1, 1, 0, 0, 0, 0, 0, 0, 0, 0}), "empty"});
  cases.push_back({"absurd text length", one_tree({3, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'x'}),
                   "ends inside"});
  std::vector<uint8_t> absurd = header(0, 1);
  put32(absurd, 0xffffffff);
  absurd.push_back(2);
  cases.push_back({"absurd count", absurd, "ends inside"});
  cases.push_back({"trailing bytes", with(s.buffer, {0}), "trailing"});
  std::vector<uint8_t> deep = header(0, 2);
  put32(deep, 0);
  for (size_t i = 0; i <= kMaxCodecDepth + 1; ++i) {
    put32(deep, 1);
    deep.insert(deep.end(), {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  }
  put32(deep, 0);
  cases.push_back({"deep nesting", deep, "nested too deeply"});

  for (const Case& c : cases) expect_codec_error(c.buf, c.what, c.message);
}

// Random damage to valid buffers and random bytes after a valid header: the decoder either
// decodes something consistent or reports a codec error; the sanitizer build catches any
// out-of-bounds access on the way.
TEST(Codec, RandomBuffersDecodeConsistentlyOrFailCleanly) {
  const Sample s = sample();
  std::mt19937 rng(20261221);
  int decoded_count = 0, rejected = 0;
  auto check = [&](const std::vector<uint8_t>& buf) {
    const Result<DecodedInput> decoded_input = decode_input(test_arena(), buf.data(), buf.size());
    if (!decoded_input) {
      ASSERT_FALSE(decoded_input.error().message().empty());
      ++rejected;
      return;
    }
    const DecodedInput& in = *decoded_input;
    std::vector<const TokenTree*> trees;
    preorder(in.args, trees);
    preorder(in.item, trees);
    ASSERT_EQ(trees.size(), in.original_count);
    for (const TokenTree* t : trees) {
      ASSERT_LT(t->span.id, in.span_count);
      if (t->is_group()) {
        ASSERT_LT(t->open.id, in.span_count);
        ASSERT_LT(t->close.id, in.span_count);
      }
    }
    ++decoded_count;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> buf = s.buffer;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) buf[rng() % buf.size()] = static_cast<uint8_t>(rng());
    check(buf);
  }
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> buf = header(static_cast<uint8_t>(rng() % 4), 1 + rng() % 64);
    const size_t n = rng() % 64;
    for (size_t i = 0; i < n; ++i) buf.push_back(static_cast<uint8_t>(rng() % 8 == 0 ? rng() : rng() % 5));
    check(buf);
  }
  // Both outcomes happen, so the damage is neither always fatal nor always harmless.
  EXPECT_GT(decoded_count, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace vesk::host
