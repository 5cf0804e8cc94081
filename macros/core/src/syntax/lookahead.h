// A one-token look at the current position that remembers what it was asked for, and
// composes the error when nothing matched:
//   none remembered:  "unexpected end of input" at the end, otherwise "unexpected token"
//   one:              "expected X"
//   two:              "expected X or Y"
//   three or more:    "expected one of: X, Y, Z"
// The composed error is raised at the current position.
#pragma once

#include "host/error.h"
#include "host/str.h"
#include "syntax/parse_stream.h"

namespace vesk::syntax {

class Lookahead {
 public:
  explicit Lookahead(const ParseStream& stream) : stream_(&stream) {}

  // Records `description` when `matched` is false; returns `matched`. The description
  // must outlive the lookahead (a literal, or text in the arena).
  bool test(bool matched, host::Str description);
  bool peek(Word word);                  // description "`word`"
  // Records `word` as an alternative that did not match, where the caller has seen so.
  void record(Word word);
  bool peek_punct(host::Str op);         // description "`op`"
  bool peek_group(host::Delimiter d);    // description "`(`", "`[`" or "`{`"
  bool peek_string_literal();            // description "string literal"
  bool peek_int_literal();               // description "integer literal"

  // The composed error, as a value.
  host::Error error() const;
  // Records the composed error and returns Failed.
  Failed fail() const { return stream_->fail_with(error()); }

  size_t tried_count() const { return count_; }
  host::Str tried(size_t i) const { return tried_[i]; }

 private:
  static constexpr size_t kMaxTried = 16;
  const ParseStream* stream_;
  host::Str tried_[kMaxTried];
  size_t count_ = 0;
};

// Fails at the token after a list element that is neither `,` nor the list's closing `close`
// (which, being a delimiter or `>`, stands for the end of the list): "expected `,` or `>`".
Failed fail_expected_comma_or(const ParseStream& s, host::Str close);

// Reads the contents of `parens` as elements parsed by `element`, separated by commas (a
// trailing one allowed), into the group's node: each element under `role`, each comma as a
// plain token. After an element, anything but `,` or the end fails with "expected `,` or
// `)`". Gives false after an error; `commas` (when given) counts the commas read.
bool parse_comma_separated(Delimited& parens, Role role, Node* (*element)(ParseStream&),
                           size_t* commas = nullptr);

}  // namespace vesk::syntax
