// A cursor over token trees with the peeks, expectations and error positions that every
// parser of the core shares.
//
// Errors raised "at the current position" carry the span of the next token (for a group,
// its opening delimiter). When the stream is exhausted the message gets the prefix
// "unexpected end of input, " and the span is the enclosing group's closing delimiter, or
// the call site at the top level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/error.h"
#include "host/token.h"
#include "syntax/node.h"

namespace vesk::syntax {

// State shared by a parse stream and every sub-stream made from it: the nesting guard and
// the first "tokens left in a group" error, which the whole-stream check reports.
class ParseContext {
 public:
  ParseContext();
  std::optional<host::Error> leftover;
  int depth = 0;
  uintptr_t stack_base = 0;
};

// Nesting limits: the parser refuses input nested deeper than this many levels or using
// more than this much stack, with an error at the offending token.
inline constexpr int kMaxNesting = 1000;
inline constexpr size_t kMaxStackBytes = 1u << 20;

class ParseStream;

// Entered once per level of syntactic nesting; throws when a limit is passed.
class NestingGuard {
 public:
  explicit NestingGuard(const ParseStream& at);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  ParseContext* ctx_;
};

class ParseStream {
 public:
  // A stream over `tokens`, which must outlive it. `end` is the span that end-of-input
  // errors carry: the closing delimiter of the enclosing group, or the call site.
  ParseStream(const host::TokenStream& tokens, host::Span end, ParseContext& ctx);

  bool is_empty() const { return pos_ >= tokens_->size(); }
  size_t remaining() const { return is_empty() ? 0 : tokens_->size() - pos_; }

  // The n-th tree ahead, or null past the end.
  const host::TokenTree* peek_tree(size_t n = 0) const;
  // `op` is one to three punctuation characters, all but the last joint (`::`, `=>`, `..=`).
  bool peek_punct(std::string_view op, size_t n = 0) const;
  bool peek_any_ident(size_t n = 0) const;                  // any identifier, keywords too
  bool peek_ident(std::string_view text, size_t n = 0) const;  // a non-raw identifier
  bool peek_lifetime(size_t n = 0) const;                   // `'` joined to an identifier
  bool peek_group(host::Delimiter d, size_t n = 0) const;
  bool peek_literal(size_t n = 0) const;

  // Consumes one token tree; at the end fails with "unexpected end of input".
  host::TokenTree next_tree();
  void skip(size_t n = 1);
  // Consumes `op` (see peek_punct), appending its tokens to `into` with `role`; otherwise
  // fails with "expected `op`" at the current position.
  void expect_punct(std::string_view op, Node& into, Role role = Role::None);
  // Consumes a keyword, appending it with Role::Keyword; otherwise "expected `kw`".
  void expect_keyword(std::string_view kw, Node& into);
  // Consumes an identifier that is not a keyword, reserved word or `_`; otherwise fails
  // with "expected identifier" or "expected identifier, found keyword `kw`".
  host::TokenTree expect_ident();
  // Consumes any identifier, keywords included; otherwise "expected identifier".
  host::TokenTree expect_any_ident();

  // A stream over the contents of `group` (a group tree of this stream), ending at its
  // closing delimiter.
  ParseStream enter(const host::TokenTree& group) const;
  // A Group node for `group` with no children yet, remembering the tree it came from.
  static NodePtr group_node(const host::TokenTree& group);
  // Call when done with a sub-stream made by `enter`: tokens left in it are recorded as
  // "unexpected token, expected `)`" (the group's closing delimiter), which the
  // whole-stream check reports.
  void leave(const ParseStream& inner, host::Delimiter d);
  // The common case of the three above: consumes the group tree at the current position and
  // returns its Group node, after `fill(inner, group_node)` has parsed the contents.
  template <class Fill>
  NodePtr parse_group(Fill&& fill);

  // An error at the current position (see the file comment).
  host::Error error(std::string_view message) const;
  static host::Error error_at(const host::TokenTree& tree, std::string_view message);
  // The span of the next token (an opening delimiter for a group), or the end span.
  host::Span span() const;
  host::Span end_span() const { return end_; }

  // The whole-stream check: a recorded group leftover, then "unexpected token" at the
  // first token left in this stream.
  void check_empty() const;

  ParseStream fork() const { return *this; }
  void advance_to(const ParseStream& fork) { pos_ = fork.pos_; }
  size_t position() const { return pos_; }
  ParseContext& context() const { return *ctx_; }

 private:
  const host::TokenStream* tokens_;
  size_t pos_ = 0;
  host::Span end_;
  ParseContext* ctx_;
};

template <class Fill>
NodePtr ParseStream::parse_group(Fill&& fill) {
  const host::TokenTree tree = next_tree();
  NodePtr g = group_node(tree);
  ParseStream inner = enter(tree);
  fill(inner, *g);
  leave(inner, tree.delimiter);
  return g;
}

// The language's strict and reserved keywords (2021 edition) that may not name things.
bool is_keyword(std::string_view text);

}  // namespace vesk::syntax
