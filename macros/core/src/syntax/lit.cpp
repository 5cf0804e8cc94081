/*
 * Reads the text of literals byte by byte: checks that a text is one well-delimited literal, tells
 * which kind a token is, and decodes string and integer values. The shape check walks past the
 * body with the skip helpers, which return the index just after what they consumed, and then
 * requires the rest to be a suffix. Classification and decoding do not run that check; they go by
 * the prefix and allow a suffix. Decoded strings are built in the caller's arena.
 */
#include "syntax/lit.h"

namespace vesk::syntax {

using host::Str;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A character that is no hex digit gives 99, above every base used here, so one range comparison
// rejects both it and a digit too large for the base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Text between the quotes of a raw string `r#"..."#` (prefix already removed).
bool raw_contents(Str s, Str& out) {
  size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes >= s.size() || s[hashes] != '"') return false;
  const size_t start = hashes + 1;
  // The last `"` followed by as many `#` as opened the string.
  for (size_t end = s.size(); end-- > start;) {
    // A quote too near the end to have all its hashes is passed over before the loop below reads
    // them. In `#"a"#` hashes is 1 and start is 2; the quote at 3 passes, as 3 + 1 + 1 is the size
    // 5, giving `a`.
    if (s[end] != '"' || end + 1 + hashes > s.size()) continue;
    bool closed = true;
    for (size_t k = 0; k < hashes; ++k) closed = closed && s[end + 1 + k] == '#';
    if (!closed) continue;
    out = s.sub(start, end - start);
    return true;
  }
  return false;
}

// The lead byte carries the top bits and each later byte six more: U+00E9 becomes 0xC3 0xA9, as
// 0xE9 >> 6 is 3 and its low six bits are 0x29. Surrogates and values above 0x10FFFF must be
// rejected beforehand, as unescape does.
void append_utf8(host::Text& out, uint32_t cp) {
  if (cp < 0x80) {
    out << static_cast<char>(cp);
  } else if (cp < 0x800) {
    out << static_cast<char>(0xC0 | (cp >> 6));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out << static_cast<char>(0xE0 | (cp >> 12));
    out << static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out << static_cast<char>(0xF0 | (cp >> 18));
    out << static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out << static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each escape leaves i on the last character it consumed, because the loop's own increment steps
// past it. The output value is assigned only once the whole text is decoded.
bool unescape(host::Arena& arena, Str s, Str& value) {
  host::Text out(arena);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // CRLF reads as LF
    if (c != '\\') {
      out << c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'n': out << '\n'; break;
      case 'r': out << '\r'; break;
      case 't': out << '\t'; break;
      case '\\': out << '\\'; break;
      case '0': out << '\0'; break;
      case '\'': out << '\''; break;
      case '"': out << '"'; break;
      case 'x': {
        if (i + 2 >= s.size()) return false;
        const int hi = digit_value(s[i + 1]), lo = digit_value(s[i + 2]);
        if (hi > 7 || lo > 15) return false;
        out << static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i + 1 >= s.size() || s[i + 1] != '{') return false;
        uint32_t cp = 0;
        size_t j = i + 2;
        int digits = 0;
        for (; j < s.size() && s[j] != '}'; ++j) {
          if (s[j] == '_') continue;
          const int d = digit_value(s[j]);
          // Six hex digits fill at most 24 bits, so cp cannot overflow before the range test
          // below.
          if (d > 15 || ++digits > 6) return false;
          cp = cp * 16 + static_cast<uint32_t>(d);
        }
        if (j >= s.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return false;
        }
        append_utf8(out, cp);
        i = j;
        break;
      }
      case '\n':
      case '\r': {
        // A line continuation: the newline and the whitespace after it are dropped.
        size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
        i = j - 1;
        break;
      }
      default: return false;
    }
  }
  value = out.str();
  return true;
}

// --- the shape of a literal token, as the compiler's lexer delimits one --------------------

constexpr size_t kNone = SIZE_MAX;

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so non-ASCII characters pass
// without a check of their Unicode class.
bool is_ident_char(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80 ||
         (!first && is_digit(c));
}

// Past a quoted body starting at the opening quote `s[i]`; kNone when it is not closed.
size_t skip_quoted(Str s, size_t i) {
  const char quote = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;  // the escaped character
    } else if (s[j] == quote) {
      return j + 1;
    }
  }
  return kNone;
}

// Past `#*"..."#*` starting at `s[i]`, the hashes matched; kNone when malformed.
size_t skip_raw(Str s, size_t i) {
  size_t hashes = 0;
  while (i < s.size() && s[i] == '#') ++i, ++hashes;
  if (i >= s.size() || s[i] != '"' || hashes > 255) return kNone;
  // The first `"` followed by as many `#` as opened the string.
  for (size_t end = i + 1; end + hashes < s.size(); ++end) {
    if (s[end] != '"') continue;
    bool closed = true;
    for (size_t k = 0; k < hashes; ++k) closed = closed && s[end + 1 + k] == '#';
    if (closed) return end + 1 + hashes;
  }
  return kNone;
}

// Past the digits, fraction and exponent of a number starting with a digit at `s[i]`.
size_t skip_number(Str s, size_t i) {
  auto digits = [&](bool hex) {
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_' || (hex && digit_value(s[i]) < 16))) ++i;
  };
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'o' || s[i + 1] == 'b')) {
    const bool hex = s[i + 1] == 'x';
    i += 2;
    digits(hex);
    return i;
  }
  digits(false);
  // The dot belongs to the number only at the end of the text or before a digit: `1.` and `1.5`
  // take it, `1.foo` stops in front of it.
  if (i < s.size() && s[i] == '.' && (i + 1 >= s.size() || is_digit(s[i + 1]))) {
    ++i;
    digits(false);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    while (j < s.size() && s[j] == '_') ++j;
    // i moves only when a digit follows, so the `e` of `1em` is left to start a suffix, while
    // `1e+` stops at the `e` and is_literal_text then refuses the `+`.
    if (j < s.size() && is_digit(s[j])) {
      i = j;
      digits(false);
    }
  }
  return i;
}

}  // namespace

bool is_literal_text(Str s) {
  if (s.empty()) return false;
  size_t i = 0;
  if (s[0] == '-') {
    if (s.size() < 2 || !is_digit(s[1])) return false;
    i = 1;
  }
  size_t end = kNone;
  const char c = s[i];
  const char next = i + 1 < s.size() ? s[i + 1] : '\0';
  if (is_digit(c)) {
    end = skip_number(s, i);
  } else if (i > 0) {
    return false;  // only a number may be negative
  } else if (c == '"' || c == '\'') {
    end = skip_quoted(s, i);
  } else if (c == 'r') {
    end = skip_raw(s, i + 1);
  } else if ((c == 'b' && next == '\'') || ((c == 'b' || c == 'c') && next == '"')) {
    end = skip_quoted(s, i + 1);
  } else if ((c == 'b' || c == 'c') && next == 'r') {
    end = skip_raw(s, i + 2);
  }
  if (end == kNone) return false;
  // A suffix is an identifier directly after the literal (`1u8`, `"x"sfx`).
  for (size_t k = end; k < s.size(); ++k) {
    if (!is_ident_char(s[k], k == end)) return false;
  }
  return true;
}

LitKind classify_literal(const host::TokenTree& token) {
  if (!token.is_literal() || token.text.empty()) return LitKind::Other;
  Str t = token.text;
  // A negative number made into one literal token by a macro (`Literal::i32_suffixed(-1)`).
  const bool negative = t[0] == '-';
  if (negative) t = t.sub(1);
  if (t.empty()) return LitKind::Other;
  if (!negative) {
    switch (t[0]) {
      case '"': return LitKind::Str;
      case '\'': return LitKind::Char;
      case 'r': return t.size() > 1 && (t[1] == '"' || t[1] == '#') ? LitKind::Str : LitKind::Other;
      case 'b':
        if (t.size() > 1 && t[1] == '\'') return LitKind::Byte;
        return LitKind::ByteStr;
      case 'c': return LitKind::CStr;
      default: break;
    }
  }
  if (!is_digit(t[0])) return LitKind::Other;
  // The radix prefix is settled before the scan for float marks, since in `0x1e5` and `0x1f32` the
  // `e` and `f32` are hex digits.
  const bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  if (hex) return LitKind::Int;
  const bool prefixed = t.size() > 1 && t[0] == '0' && (t[1] == 'o' || t[1] == 'b');
  if (prefixed) return LitKind::Int;
  // The first character that is neither a digit nor an underscore decides: `1.5` and `1e5` are
  // floats at once, `1f32` is one by its suffix, and `1u8` is an integer.
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' || c == 'e' || c == 'E') return LitKind::Float;
    if (!is_digit(c) && c != '_') {
      const Str suffix = t.sub(i);
      return suffix == "f32" || suffix == "f64" ? LitKind::Float : LitKind::Int;
    }
  }
  return LitKind::Int;
}

bool string_value(host::Arena& arena, Str text, Str& value) {
  if (text.empty()) return false;
  if (text[0] == 'r') {
    Str raw;
    if (!raw_contents(text.sub(1), raw)) return false;
    host::Text out(arena);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      out << raw[i];
    }
    value = out.str();
    return true;
  }
  if (text[0] != '"') return false;
  // Backs up over a suffix to just after the last quote: for `"ab"sfx` end becomes 4, and the
  // contents are the 2 characters from index 1. An end of 1 means the opening quote has no
  // partner.
  size_t end = text.size();
  while (end > 0 && text[end - 1] != '"') --end;
  if (end <= 1) return false;
  return unescape(arena, text.sub(1, end - 2), value);
}

// A leading minus fails the digit test, so a negative literal yields false. The result is written
// only on success.
bool int_value(Str t, uint64_t& result) {
  if (t.empty() || !is_digit(t[0])) return false;
  uint64_t base = 10;
  size_t i = 0;
  if (t.size() > 1 && t[0] == '0') {
    switch (t[1]) {
      case 'x': case 'X': base = 16; i = 2; break;
      case 'o': base = 8; i = 2; break;
      case 'b': base = 2; i = 2; break;
      default: break;
    }
  }
  uint64_t value = 0;
  bool any = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '_') continue;
    const int d = digit_value(c);
    if (static_cast<uint64_t>(d) >= base) break;  // the suffix starts here
    // Tests value * base + d against the limit without computing it. In base 10,
    // 1844674407370955161 followed by 5 is exactly UINT64_MAX and passes; followed by 6 the bound
    // drops to 1844674407370955160 and it fails.
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / base) return false;
    value = value * base + static_cast<uint64_t>(d);
    any = true;
  }
  if (!any) return false;
  const Str suffix = t.sub(i);
  if (!suffix.empty()) {
    // For `1.5` and `1e5` the digit loop stops with value 1, so what follows has to be recognised
    // as part of a float rather than a suffix.
    if (suffix[0] == '.' || ((suffix[0] == 'e' || suffix[0] == 'E') && base == 10)) {
      return false;
    }
    if (suffix == "f32" || suffix == "f64") return false;
  }
  result = value;
  return true;
}

}  // namespace vesk::syntax
