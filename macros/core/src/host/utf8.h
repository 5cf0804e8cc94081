// Strict UTF-8, as the compiler reads source files and as Rust strings hold text: no
// overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/str.h"

namespace vesk::host {

struct Utf8Char {
  uint32_t cp = 0;
  size_t len = 0;  // 0 when the bytes are not valid UTF-8
};

// The character starting at byte `at` (< text.size()).
Utf8Char decode_utf8(Str text, size_t at);

bool is_valid_utf8(Str text);

}  // namespace vesk::host
