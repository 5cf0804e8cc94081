// The host binding's side of the boundary, as `macros/codec/src/encode.rs` and `decode.rs`
// do it: the encoder that numbers trees in pre-order and derives span ids from them (tree n
// has span 3n + 1, a group's delimiters 3n + 2 and 3n + 3, the call site 0), and the decoder
// of answers with every check the binding makes before it builds compiler tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/arena.h"
#include "host/token.h"

namespace vesk::fuzz {

// What the binding keeps of a call for decoding its answer.
struct EncodedCall {
  std::vector<uint8_t> buffer;
  std::vector<host::TokenTree> trees;  // every input tree by its pre-order number
  uint32_t span_count = 1;             // 3 * trees + 1
};

// Which span ids an answer may carry. The binding finds a span through its tree, so it takes
// 0, 3n + 1 for an input tree n, and 3n + 2 and 3n + 3 when tree n is a group. A raw buffer
// numbered otherwise never comes from the binding; for it only `span_count` bounds the ids.
struct SpanRule {
  bool numbered = false;     // the binding's numbering, with `groups`
  std::vector<bool> groups;  // whether each input tree is a group
  uint32_t span_count = 1;   // the bound when not numbered
  bool allows(uint32_t id) const;
};

// The rule for the trees of an encoded call.
SpanRule span_rule(const std::vector<host::TokenTree>& trees);

// `mode` as in host/codec.h; 0 for the macro itself.
EncodedCall encode_call(uint8_t mode, host::TokenStream args, host::TokenStream item);

struct Answer {
  enum class Kind { Tokens, Failure, Malformed } kind = Kind::Malformed;
  host::TokenStream tokens;  // Tokens: the answer, references replaced by the input trees
  std::string text;          // Failure: the message; Malformed: what the binding refuses
};

// Decodes an answer as the binding does, the tokens in `arena`. `trees` may be empty when
// only the checks matter: then `input_trees` says how many trees a reference may name, and
// references decode as placeholders.
Answer decode_answer(host::Arena& arena, const std::vector<uint8_t>& answer,
                     const std::vector<host::TokenTree>& trees, size_t input_trees,
                     const SpanRule& spans);

// Whether the compiler could hand `text` over as one literal token (`Literal::from_str`):
// it lexes to exactly one literal, or to `-` and a numeric literal, with nothing around.
bool lexes_as_one_literal(const std::string& text);

// `Ident::new` / `Ident::new_raw` would accept it (non-ASCII characters are passed on, as
// the binding does).
bool valid_ident(const std::string& text, bool raw);

// One of the characters `Punct::new` accepts.
bool valid_punct(uint8_t ch);

}  // namespace vesk::fuzz
