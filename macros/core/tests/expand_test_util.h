// Helpers for expansion tests: run the macro over Rust source written as the user writes it
// (`#[instrument(...)] fn ...`), compare the output with expected Rust text token by token,
// and find generated pieces and their spans.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "entry/entry.h"
#include "testing/lexer.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::expand::testing {

using host::Span;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

// One macro call: the source lexed once (so every input token has its own span), the
// attribute's argument tokens, the item's tokens, and the macro's output.
struct Call {
  host::LexedSource source;
  TokenStream args;
  TokenStream item;
  TokenStream out;

  host::SourceLocation at(Span s) const { return source.location(s); }
};

// Splits `#[instrument]` / `#[instrument(...)]` off the front of `src`, as the compiler does.
inline Call split(std::string_view src) {
  Call c{host::lex(src), {}, {}, {}};
  const TokenStream& t = c.source.tokens;
  if (t.size() < 2 || !t[0].is_punct('#') || !t[1].is_group(host::Delimiter::Bracket) ||
      t[1].stream.empty() || !t[1].stream[0].is_ident("instrument")) {
    ADD_FAILURE() << "test source must start with #[instrument...]: " << src;
    return c;
  }
  if (t[1].stream.size() > 1) c.args = t[1].stream[1].stream;
  c.item = t.sub(2);
  return c;
}

inline Call expand(std::string_view src) {
  Call c = split(src);
  c.out = entry::instrument(host::test_arena(), c.args, c.item);
  return c;
}

inline TokenStream lexed(std::string_view src) { return host::lex_tokens(src); }

// Token equality (spans ignored) with both sides shown on failure.
inline ::testing::AssertionResult same_as(const TokenStream& actual, std::string_view expected) {
  const TokenStream want = lexed(expected);
  if (host::same_tokens(actual, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n  got:  " << host::to_source(actual)
                                       << "\n  want: " << host::to_source(want);
}

// Every tree of `s`, depth first, groups before their contents.
inline void each_tree(const TokenStream& s, const std::function<void(const TokenTree&)>& fn) {
  for (const TokenTree& t : s) {
    fn(t);
    if (t.is_group()) each_tree(t.stream, fn);
  }
}

// The n-th identifier (depth first) with this text, or null.
inline const TokenTree* find_ident(const TokenStream& s, std::string_view text, size_t n = 0) {
  const TokenTree* found = nullptr;
  each_tree(s, [&](const TokenTree& t) {
    if (!found && t.is_ident() && host::ident_text(t) == text && n-- == 0) found = &t;
  });
  return found;
}

// The span of the n-th identifier with this text; a test failure when there is none.
inline Span span_of(const TokenStream& s, std::string_view text, size_t n = 0) {
  const TokenTree* t = find_ident(s, text, n);
  if (t) return t->span;
  ADD_FAILURE() << "no `" << text << "` in " << host::to_source(s);
  return Span{UINT32_MAX};
}

inline size_t count_ident(const TokenStream& s, std::string_view text) {
  size_t n = 0;
  each_tree(s, [&](const TokenTree& t) { n += t.is_ident() && host::ident_text(t) == text; });
  return n;
}

// The argument tokens of every invocation `name!(...)` / `name! {...}`, depth first.
inline std::vector<TokenStream> macro_args(const TokenStream& s, std::string_view name) {
  std::vector<TokenStream> out;
  std::function<void(const TokenStream&)> scan = [&](const TokenStream& st) {
    for (size_t i = 0; i < st.size(); ++i) {
      if (i + 2 < st.size() && st[i].is_ident(host::str(name)) && st[i + 1].is_punct('!') &&
          st[i + 2].is_group()) {
        out.push_back(st[i + 2].stream);
      }
      if (st[i].is_group()) scan(st[i].stream);
    }
  };
  scan(s);
  return out;
}

// The contents of the only `::vesk::span!(...)` of an expansion.
inline TokenStream span_macro(const TokenStream& out) {
  std::vector<TokenStream> all = macro_args(out, "span");
  EXPECT_EQ(all.size(), 1u) << host::to_source(out);
  return all.empty() ? TokenStream() : all[0];
}

// The trees of `out` from index `from` on.
inline TokenStream tail(const TokenStream& out, size_t from) { return out.sub(from); }

// The contents of the last brace group at the top level (the re-emitted function's body).
inline TokenStream fn_body(const TokenStream& out) {
  for (size_t i = out.size(); i-- > 0;) {
    if (out[i].is_group(host::Delimiter::Brace)) return out[i].stream;
  }
  ADD_FAILURE() << "no body in " << host::to_source(out);
  return {};
}

}  // namespace vesk::expand::testing

namespace vesk::expand::testing {

// The fake-return statement that heads a rewritten body: its `#`, `[...]`, `if`, `false`
// and `{...}` trees (empty when there is none).
inline TokenStream fake_return_of(const TokenStream& out) {
  TokenBuilder found(host::test_arena());
  each_tree(out, [&](const TokenTree& t) {
    if (found.empty() && t.is_group(host::Delimiter::Brace) && t.stream.size() >= 5 &&
        t.stream[0].is_punct('#') && find_ident(t.stream[1].stream, "unknown_lints")) {
      for (size_t i = 0; i < 5; ++i) found.push(t.stream[i]);
    }
  });
  return found;
}

// The type the fake-return statement binds: the tokens between `:` and `=`.
inline TokenStream fake_return_type(const TokenStream& out) {
  const TokenStream stmt = fake_return_of(out);
  if (stmt.size() != 5) {
    ADD_FAILURE() << "no fake return in " << host::to_source(out);
    return {};
  }
  const TokenStream let = stmt[4].stream;
  size_t colon = 0, eq = 0;
  for (size_t i = 0; i < let.size(); ++i) {
    if (!colon && let[i].is_punct(':')) colon = i;
    if (colon && !eq && let[i].is_punct('=')) eq = i;
  }
  return let.sub(colon + 1, eq - colon - 1);
}

// The user's block as the rewritten body holds it: the brace group after the fake return.
inline TokenStream user_block(const TokenStream& out) {
  TokenStream found;
  bool seen = false;
  each_tree(out, [&](const TokenTree& t) {
    if (!seen && t.is_group(host::Delimiter::Brace) && t.stream.size() >= 6 &&
        t.stream[0].is_punct('#') && find_ident(t.stream[1].stream, "unknown_lints")) {
      seen = true;
      found = host::one(host::test_arena(), t.stream[5]);
    }
  });
  if (!seen) ADD_FAILURE() << "no fake return in " << host::to_source(out);
  return found;
}

// Where a statement stands: the stream that holds it and the index of its first tree.
struct Placed {
  TokenStream in;
  size_t at = SIZE_MAX;

  // The index of the first identifier `text` directly in `in`, or SIZE_MAX.
  size_t index_of(std::string_view text) const {
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i].is_ident() && host::ident_text(in[i]) == text) return i;
    }
    return SIZE_MAX;
  }
};

// The follows-from loop: its attribute, `for __vesk_attr_cause in (...)` and its body, and
// where it stands; `at` is SIZE_MAX when the expansion has none.
inline Placed follows_from_loop(const TokenStream& out, TokenStream* loop = nullptr) {
  Placed found;
  std::function<void(const TokenStream&)> scan = [&](const TokenStream& s) {
    for (size_t i = 0; i < s.size() && found.at == SIZE_MAX; ++i) {
      if (i >= 2 && i + 4 < s.size() && s[i].is_ident("for") &&
          s[i + 1].is_ident("__vesk_attr_cause")) {
        found = Placed{s, i - 2};
        if (loop) *loop = s.sub(i - 2, 7);
      } else if (s[i].is_group()) {
        scan(s[i].stream);
      }
    }
  };
  scan(out);
  return found;
}

}  // namespace vesk::expand::testing
