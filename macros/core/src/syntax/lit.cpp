#include "syntax/lit.h"

namespace vesk::syntax {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Text between the quotes of a raw string `r#"..."#` (prefix already removed).
std::optional<std::string_view> raw_contents(std::string_view s) {
  size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes >= s.size() || s[hashes] != '"') return std::nullopt;
  const size_t start = hashes + 1;
  const std::string closing = "\"" + std::string(hashes, '#');
  const size_t end = s.rfind(closing);
  if (end == std::string_view::npos || end < start) return std::nullopt;
  return s.substr(start, end - start);
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // CRLF reads as LF
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '0': out += '\0'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = digit_value(s[i + 1]), lo = digit_value(s[i + 2]);
        if (hi > 7 || lo > 15) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i + 1 >= s.size() || s[i + 1] != '{') return std::nullopt;
        uint32_t cp = 0;
        size_t j = i + 2;
        int digits = 0;
        for (; j < s.size() && s[j] != '}'; ++j) {
          if (s[j] == '_') continue;
          const int d = digit_value(s[j]);
          if (d > 15 || ++digits > 6) return std::nullopt;
          cp = cp * 16 + static_cast<uint32_t>(d);
        }
        if (j >= s.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return std::nullopt;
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
      default: return std::nullopt;
    }
  }
  return out;
}

// --- the shape of a literal token, as the compiler's lexer delimits one --------------------

bool is_ident_char(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80 ||
         (!first && is_digit(c));
}

// Past a quoted body starting at the opening quote `s[i]`; npos when it is not closed.
size_t skip_quoted(std::string_view s, size_t i) {
  const char quote = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;  // the escaped character
    } else if (s[j] == quote) {
      return j + 1;
    }
  }
  return std::string_view::npos;
}

// Past `#*"..."#*` starting at `s[i]`, the hashes matched; npos when malformed.
size_t skip_raw(std::string_view s, size_t i) {
  size_t hashes = 0;
  while (i < s.size() && s[i] == '#') ++i, ++hashes;
  if (i >= s.size() || s[i] != '"' || hashes > 255) return std::string_view::npos;
  const std::string closing = "\"" + std::string(hashes, '#');
  const size_t end = s.find(closing, i + 1);
  return end == std::string_view::npos ? end : end + closing.size();
}

// Past the digits, fraction and exponent of a number starting with a digit at `s[i]`.
size_t skip_number(std::string_view s, size_t i) {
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
  if (i < s.size() && s[i] == '.' && (i + 1 >= s.size() || is_digit(s[i + 1]))) {
    ++i;
    digits(false);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    while (j < s.size() && s[j] == '_') ++j;
    if (j < s.size() && is_digit(s[j])) {
      i = j;
      digits(false);
    }
  }
  return i;
}

}  // namespace

bool is_literal_text(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  if (s[0] == '-') {
    if (s.size() < 2 || !is_digit(s[1])) return false;
    i = 1;
  }
  size_t end = std::string_view::npos;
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
  if (end == std::string_view::npos) return false;
  // A suffix is an identifier directly after the literal (`1u8`, `"x"sfx`).
  for (size_t k = end; k < s.size(); ++k) {
    if (!is_ident_char(s[k], k == end)) return false;
  }
  return true;
}

LitKind classify_literal(const host::TokenTree& token) {
  if (!token.is_literal() || token.text.empty()) return LitKind::Other;
  std::string_view t = token.text;
  // A negative number made into one literal token by a macro (`Literal::i32_suffixed(-1)`).
  const bool negative = t[0] == '-';
  if (negative) t.remove_prefix(1);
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
  const bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  if (hex) return LitKind::Int;
  const bool prefixed = t.size() > 1 && t[0] == '0' && (t[1] == 'o' || t[1] == 'b');
  if (prefixed) return LitKind::Int;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' || c == 'e' || c == 'E') return LitKind::Float;
    if (!is_digit(c) && c != '_') {
      const std::string_view suffix = t.substr(i);
      return suffix == "f32" || suffix == "f64" ? LitKind::Float : LitKind::Int;
    }
  }
  return LitKind::Int;
}

std::optional<std::string> string_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == 'r') {
    auto raw = raw_contents(text.substr(1));
    if (!raw) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < raw->size(); ++i) {
      if ((*raw)[i] == '\r' && i + 1 < raw->size() && (*raw)[i + 1] == '\n') continue;
      out += (*raw)[i];
    }
    return out;
  }
  if (text[0] != '"') return std::nullopt;
  const size_t end = text.rfind('"');
  if (end == 0) return std::nullopt;
  return unescape(text.substr(1, end - 1));
}

std::optional<uint64_t> int_value(std::string_view t) {
  if (t.empty() || !is_digit(t[0])) return std::nullopt;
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
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / base) return std::nullopt;
    value = value * base + static_cast<uint64_t>(d);
    any = true;
  }
  if (!any) return std::nullopt;
  const std::string_view suffix = t.substr(i);
  if (!suffix.empty()) {
    if (suffix[0] == '.' || ((suffix[0] == 'e' || suffix[0] == 'E') && base == 10)) {
      return std::nullopt;
    }
    if (suffix == "f32" || suffix == "f64") return std::nullopt;
  }
  return value;
}

}  // namespace vesk::syntax
