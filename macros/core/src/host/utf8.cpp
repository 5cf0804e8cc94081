/*
 * Decodes one UTF-8 character at a time, with a zero length for bad bytes, and checks a whole text
 * by stepping through it by the decoded lengths.
 */
#include "host/utf8.h"

namespace vesk::host {

Utf8Char decode_utf8(Str text, size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return Utf8Char{b0, 1};
  size_t n;
  uint32_t cp, min;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    n = 2, cp = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    n = 3, cp = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return Utf8Char{};  // a continuation byte, an overlong lead (C0, C1) or past F4
  }
  // Subtracting cannot wrap while `at` is inside the text; `at + n` could.
  if (text.size() - at < n) return Utf8Char{};
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xc0) != 0x80) return Utf8Char{};
    cp = cp << 6 | (b & 0x3f);
  }
  // Catches what the byte ranges let through: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
  // the surrogate D800.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return Utf8Char{};
  return Utf8Char{cp, n};
}

bool is_valid_utf8(Str text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // ASCII, most text, needs no decoding
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(text, i);
    if (c.len == 0) return false;
    i += c.len;
  }
  return true;
}

}  // namespace vesk::host
