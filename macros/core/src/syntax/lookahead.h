// A one-token look at the current position that remembers what it was asked for, and
// composes the error when nothing matched:
//   none remembered:  "unexpected end of input" at the end, otherwise "unexpected token"
//   one:              "expected X"
//   two:              "expected X or Y"
//   three or more:    "expected one of: X, Y, Z"
// The composed error is raised at the current position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/parse_stream.h"

namespace vesk::syntax {

class Lookahead {
 public:
  explicit Lookahead(const ParseStream& stream) : stream_(&stream) {}

  // Records `description` when `matched` is false; returns `matched`.
  bool test(bool matched, std::string_view description);
  bool peek_ident(std::string_view text);       // description "`text`"
  bool peek_punct(std::string_view op);         // description "`op`"
  bool peek_string_literal();                   // description "string literal"
  bool peek_int_literal();                      // description "integer literal"

  host::Error error() const;
  const std::vector<std::string>& tried() const { return tried_; }

 private:
  const ParseStream* stream_;
  std::vector<std::string> tried_;
};

}  // namespace vesk::syntax
