// A lexer for Rust source text, producing the token trees the compiler would hand to a
// procedural macro. The compiler never needs it; tests and tools do.
//
// Every token gets its own span id, numbered from 1 in source order (a group's whole span,
// opening and closing delimiter each get one); `locations[id]` is where it starts.
// Comments are skipped, doc comments become `#[doc = "..."]` / `#![doc = "..."]` attributes
// as the compiler presents them, and lifetimes are a joint `'` followed by an identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace vesk::host {

struct SourceLocation {
  uint32_t line = 0;    // 1-based; 0 for the call-site span
  uint32_t column = 0;  // 1-based, counted in characters
};

// The tokens, and their texts, live in the source's own arena.
struct LexedSource {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  TokenStream tokens;
  std::vector<SourceLocation> locations;  // indexed by span id; [0] is the call site
  SourceLocation location(Span s) const {
    return s.id < locations.size() ? locations[s.id] : SourceLocation{};
  }
};

// Thrown for unterminated literals and comments, unbalanced delimiters and characters that
// start no token.
struct LexError {
  std::string message;
  SourceLocation at;
};

// Groups nested deeper than this are a lex error: token trees are destroyed, compared and
// printed recursively, so unbounded depth would exhaust the stack. The compiler's buffers
// to the core have the same limit (host/codec.h).
inline constexpr size_t kMaxLexNesting = 4096;

LexedSource lex(std::string_view source);

// `source` lexed into memory kept for the rest of the process: for tests whose tokens and
// trees outlive the statement that lexed them.
const LexedSource& lex_kept(std::string_view source);
inline TokenStream lex_tokens(std::string_view source) { return lex_kept(source).tokens; }

}  // namespace vesk::host
