// The verbosity of a generated span or event, as written in `level = ...`.
#pragma once

#include <cstdint>

#include "host/token.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::attr {

struct Level {
  enum class Kind : uint8_t { Trace, Debug, Info, Warn, Error, Path };

  Kind kind = Kind::Info;
  // Kind::Path only: the path as the user wrote it (a Path node), printed back unchanged.
  syntax::Node* path = nullptr;

  static Level of(Kind k) { return Level{k, nullptr}; }
  static Level of_path(syntax::Node* p) { return Level{Kind::Path, p}; }
};

// Parses `level = value` from the current position, which holds the keyword `level`:
//   a string literal: "trace" ... "error", ASCII case ignored;
//   an integer literal: 1 (Trace) to 5 (Error), any radix, separators or suffix;
//   a non-reserved identifier: the start of a path, kept as written (Kind::Path).
// An unknown string or number fails with the unknown-level message at the token after the
// literal; anything else fails with the lookahead's "expected one of: string literal,
// integer literal, identifier".
bool parse_level(syntax::ParseStream& s, Level& out);

// True when the integer literal's value, read as a 64-bit unsigned number, equals `n`.
bool is_level(const host::TokenTree& literal, uint64_t n);

// `$vesk::Level::INFO` etc. with the call-site span, `vesk` being the tokens that name the
// library (attr::crate_path); a path prints its own tokens.
void print(const Level& level, host::TokenStream vesk, host::TokenBuilder& out);
host::TokenStream print(host::Arena& arena, const Level& level, host::TokenStream vesk);

}  // namespace vesk::attr
