// A cursor over token trees with the peeks, expectations and error positions that every
// parser of the core shares.
//
// Errors raised "at the current position" carry the span of the next token (for a group,
// its opening delimiter). When the stream is exhausted the message gets the prefix
// "unexpected end of input, " and the span is the enclosing group's closing delimiter, or
// the call site at the top level.
//
// A parser reports failure by returning null (or false) after recording the error in the
// parse context: `return s.fail("expected `;`")` does both. The first error recorded is the
// one reported; every caller passes the failure on at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/error.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/keywords.h"
#include "syntax/node.h"

namespace vesk::syntax {

// State shared by a parse stream and every sub-stream made from it: the arena that nodes
// and messages go to, the first error, the nesting guard, and the first "tokens left in a
// group" error, which the whole-stream check reports.
class ParseContext {
 public:
  explicit ParseContext(host::Arena& arena);
  host::Arena& arena;
  host::Error error;
  host::Error leftover;
  int depth = 0;
  uintptr_t stack_base = 0;
  // The deepest nesting and the most stack that the nesting guards have seen since the
  // context was made: what a level of nesting costs is measured with them.
  // (syntax_limits_test reads them; keeping them costs two comparisons per level.)
  int deepest = 0;
  size_t deepest_stack = 0;

  // Records `e` unless an error is recorded already.
  void record(host::Error e) {
    if (!error) error = e;
  }
};

// What `fail` returns: converts to a null pointer of any type and to false.
struct Failed {
  template <class T>
  operator T*() const {  // NOLINT(google-explicit-constructor)
    return nullptr;
  }
  operator bool() const { return false; }  // NOLINT(google-explicit-constructor)
};

// Nesting limits: the parser refuses input nested deeper than this many levels of syntax
// or using more than this much stack, with an error at the offending token that names the
// limit. A level is one nesting guard: one per delimited type or pattern (`(T)`, `[T]`,
// `S(p)`, `[p]`), per `&` or generic argument list, two for `Fn(T)`. The input may nest
// 4,096 delimiters (entry/limits.h), so a type or pattern nested that deep in a signature
// parses, with some levels left for the item around it. A level costs at most about 520
// bytes of stack for types and patterns, 830 for expressions (measured by
// syntax_limits_test at -O2, and alike at the macro's -Og), so types and patterns reach the
// depth limit within the stack limit, which stays far below the compiler's 8 MiB thread.
// The address sanitizer's frames are up to three times larger (a struct pattern 1,650
// bytes a level): its builds allow 7 MiB, still within the 8 MiB of a main thread.
inline constexpr int kMaxNesting = 4096 + 64;
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kMaxStackBytes = size_t{7} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr size_t kMaxStackBytes = size_t{7} << 20;
#else
inline constexpr size_t kMaxStackBytes = size_t{3} << 20;
#endif
#else
inline constexpr size_t kMaxStackBytes = size_t{3} << 20;
#endif

// Whether `error` is the refusal of one of the limits above.
bool is_nesting_refusal(const host::Error& error);

class ParseStream;

// Records the refusal of the depth limit (or, with `stack`, of the stack limit) at the
// current position and returns Failed.
Failed refuse_nesting(const ParseStream& at, bool stack = false);

// Entered once per level of syntactic nesting; when a limit is passed it records the error
// and converts to false: `NestingGuard guard(s); if (!guard) return {};`.
class NestingGuard {
 public:
  explicit NestingGuard(const ParseStream& at);
  ~NestingGuard() {
    if (ctx_) --ctx_->depth;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  explicit operator bool() const { return ctx_ != nullptr; }

 private:
  ParseContext* ctx_;
};

class ParseStream {
 public:
  // A stream over `tokens`, which stay unchanged while it is used. `end` is the span that
  // end-of-input errors carry: the closing delimiter of the enclosing group, or the call site.
  ParseStream(host::TokenStream tokens, host::Span end, ParseContext& ctx)
      : tokens_(tokens), end_(end), ctx_(&ctx) {}

  bool is_empty() const { return pos_ >= tokens_.size(); }
  size_t remaining() const { return is_empty() ? 0 : tokens_.size() - pos_; }

  // The n-th tree ahead, or null past the end.
  const host::TokenTree* peek_tree(size_t n = 0) const {
    const size_t i = pos_ + n;
    return i < tokens_.size() ? &tokens_[i] : nullptr;
  }
  // `op` is one to three punctuation characters, all but the last joint (`::`, `=>`, `..=`).
  bool peek_punct(host::Str op, size_t n = 0) const;
  bool peek_any_ident(size_t n = 0) const;                 // any identifier, keywords too
  bool peek(Word word, size_t n = 0) const;                // the word (a non-raw identifier)
  bool peek_lifetime(size_t n = 0) const;                  // `'` joined to an identifier
  bool peek_group(host::Delimiter d, size_t n = 0) const;
  bool peek_literal(size_t n = 0) const;

  // Consumes one token tree; at the end fails with "unexpected end of input".
  const host::TokenTree* next_tree();
  void skip(size_t n = 1);
  // Consumes `op` (see peek_punct), appending its tokens to `into` with `role`; otherwise
  // fails with "expected `op`" at the current position.
  bool expect_punct(host::Str op, Node& into, Role role = Role::None);
  // Consumes the word, appending it with Role::Keyword; otherwise "expected `word`".
  bool expect(Word word, Node& into);
  // Consumes an identifier that is not a keyword, reserved word or `_`; otherwise fails
  // with "expected identifier" or "expected identifier, found keyword `kw`".
  const host::TokenTree* expect_ident();
  // Consumes any identifier, keywords included; otherwise "expected identifier".
  const host::TokenTree* expect_any_ident();

  // A Group node for `group` with no children yet, remembering the tree it came from.
  Node* group_node(const host::TokenTree& group) const;
  // A new node in the context's arena.
  Node* make(Kind k) const { return make_node(ctx_->arena, k); }

  // Records an error at the current position (see the file comment) and returns Failed.
  Failed fail(host::Str message) const;
  // The same error as a value, not recorded.
  host::Error error(host::Str message) const;
  // Records an error at `tree` (its opening delimiter for a group) and returns Failed.
  Failed fail_at(const host::TokenTree& tree, host::Str message) const;
  // Records `e` and returns Failed.
  Failed fail_with(host::Error e) const {
    ctx_->record(e);
    return Failed{};
  }
  // The span of the next token (an opening delimiter for a group), or the end span.
  host::Span span() const;
  host::Span end_span() const { return end_; }

  // The whole-stream check: a recorded group leftover, then "unexpected token" at the
  // first token left in this stream. Records the error and returns false.
  bool check_empty() const;

  // A copy at the same position, to look further ahead; `advance_to` takes its position.
  ParseStream fork() const { return *this; }
  void advance_to(const ParseStream& fork) { pos_ = fork.pos_; }
  size_t position() const { return pos_; }
  ParseContext& context() const { return *ctx_; }
  host::Arena& arena() const { return ctx_->arena; }

 private:
  host::TokenStream tokens_;
  size_t pos_ = 0;
  host::Span end_;
  ParseContext* ctx_;
};

// One delimited group of a stream, from the tree that opens it to the check that nothing
// is left in it, the way a balanced-delimiter tracker pairs each opening with its close;
// the one way in which a parser reads a group's contents:
//
//   Delimited group(s);  // consumes the group at the current position
//   if (!group.node->add(Role::Type, parse_type(group.inner))) return {};
//   return group.close();
//
// `close` records tokens left in the group as "unexpected token, expected `)`" (its
// closing delimiter), which the whole-stream check reports, and gives the Group node.
class Delimited {
 public:
  // The next tree must be a group; the caller has looked.
  explicit Delimited(ParseStream& outer);
  Delimited(const Delimited&) = delete;
  Delimited& operator=(const Delimited&) = delete;

  const host::TokenTree& tree;  // the group
  Node* const node;             // a Group node for it, without children yet
  ParseStream inner;            // over its contents, ending at its closing delimiter

  Node* close();

 private:
  ParseContext& ctx_;
};

// A group whose contents may be such a group again: a macro's fragment passed on through
// several macros arrives in one invisible group per macro (and a bound may stand in
// parentheses more than once). Reads the group at the current position with
// `parse(inner, group_node)` under the nesting guard, so that no depth of nesting exhausts
// the stack, and gives the group's node, or null after an error.
template <class Parse>
Node* parse_nested_group(ParseStream& s, Parse&& parse) {
  NestingGuard guard(s);
  if (!guard) return nullptr;
  Delimited group(s);
  if (!parse(group.inner, *group.node)) return nullptr;
  return group.close();
}

}  // namespace vesk::syntax
