// Literal tokens: their kind and their values.
#pragma once

#include <cstdint>

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"

namespace vesk::syntax {

enum class LitKind : uint8_t { Str, ByteStr, CStr, Byte, Char, Int, Float, Other };

// The kind of a literal token (Other for anything that is not a literal).
LitKind classify_literal(const host::TokenTree& token);

// Whether `text` is one literal token as the compiler delimits it: a number (which a macro
// may have made negative, `-1`), a character, byte or string literal of any prefix, raw ones
// with their hashes matched, each with an optional suffix. Escapes are not checked, as the
// compiler hands on literals whose escapes it reports itself.
bool is_literal_text(host::Str text);

// The value of a string literal (plain or raw) after escape processing, in the arena; false
// when the text is not a string literal or holds a malformed escape.
bool string_value(host::Arena& arena, host::Str literal_text, host::Str& value);

// The value of an integer literal (any radix, `_` separators, optional suffix); false when
// the text is not an integer literal or the value does not fit in 64 bits.
bool int_value(host::Str literal_text, uint64_t& value);

}  // namespace vesk::syntax
