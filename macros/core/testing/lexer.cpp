// The lexer: one pass over the source with an explicit stack of open groups, so nesting
// depth never turns into recursion.
#include "testing/lexer.h"

#include <cstddef>
#include <utility>

#include "host/utf8.h"

namespace vesk::host {
namespace {

constexpr uint32_t kEnd = UINT32_MAX;  // code point returned past the end of the source

bool is_punct_char(uint32_t c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-': case '*':
    case '/': case '%': case '^': case '&': case '|': case '@': case '.': case ',':
    case ';': case ':': case '#': case '$': case '?': case '\'':
      return true;
    default:
      return false;
  }
}

bool is_whitespace(uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x200e || c == 0x200f ||
         c == 0x2028 || c == 0x2029;
}

// Without Unicode tables every non-ASCII code point that is not whitespace counts as an
// identifier character; the compiler is the one that rejects the rest. For the same reason
// identifiers are kept as written, where the compiler would bring them to NFC form.
bool is_ident_start(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= 0x80 && c != kEnd && !is_whitespace(c));
}
bool is_ident_continue(uint32_t c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(uint32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool cannot_be_raw(std::string_view name) {
  return name == "_" || name == "self" || name == "super" || name == "crate" || name == "Self";
}

// Characters that `char::escape_debug` writes as `\u{..}` although they are not ASCII
// controls: invisible and combining characters (no printable glyph of their own, or
// grapheme extenders). The common blocks only, not the full Unicode tables.
bool escaped_in_doc(uint32_t c) {
  static constexpr std::pair<uint32_t, uint32_t> kRanges[] = {
      {0x80, 0xa0},       {0xad, 0xad},       {0x300, 0x36f},     {0x483, 0x489},
      {0x1680, 0x1680},   {0x1ab0, 0x1aff},   {0x1dc0, 0x1dff},   {0x2000, 0x200f},
      {0x2028, 0x202f},   {0x205f, 0x206f},   {0x20d0, 0x20ff},   {0x3000, 0x3000},
      {0xd800, 0xf8ff},   {0xfe00, 0xfe0f},   {0xfe20, 0xfe2f},   {0xfeff, 0xfeff},
      {0xfff9, 0xfffb},   {0xe0000, 0xe01ef}, {0xf0000, 0x10ffff},
  };
  for (const auto& [lo, hi] : kRanges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

// The string literal the compiler writes for a doc comment's text: each character escaped
// as `char::escape_debug` does it (both quotes, backslash, `\t` `\r` `\n` `\0`, other
// controls and invisible or combining characters as `\u{..}`). `text` is valid UTF-8: the
// lexer has decoded every character of it.
std::string doc_literal(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const size_t n = b0 < 0x80 ? 1 : (b0 & 0xe0) == 0xc0 ? 2 : (b0 & 0xf0) == 0xe0 ? 3 : 4;
    uint32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1f) : n == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f || escaped_in_doc(c)) {
          std::string hex;
          for (uint32_t v = c; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xf]);
          out += "\\u{" + hex + "}";
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

struct OpenGroup {
  Delimiter delimiter;
  char close;
  Span whole, open;
  SourceLocation at;
  std::vector<TokenTree> trees;
};

class Lexer {
 public:
  // `src` must live in `out_.arena`: the tokens' texts point into it.
  Lexer(LexedSource&& out, std::string_view src) : src_(src), out_(std::move(out)) {
    out_.locations.push_back({});
  }

  LexedSource run() {
    skip_bom_and_shebang();
    while (true) {
      skip_trivia();
      if (pos_ >= src_.size()) break;
      token();
    }
    if (stack_.size() > 1) {
      throw LexError{std::string("this file contains an unclosed delimiter `") +
                         open_char(stack_.back().delimiter) + "`",
                     stack_.back().at};
    }
    out_.tokens = stream_of(stack_.back().trees);
    return std::move(out_);
  }

 private:
  // --- reading code points ------------------------------------------------------------

  // The code point at byte offset `at` and its length in bytes; kEnd past the end. Bytes
  // that are not strict UTF-8 (overlong forms and surrogates included) are an error, as
  // the compiler refuses such a source file.
  uint32_t decode(size_t at, size_t* len) const {
    *len = 0;
    if (at >= src_.size()) return kEnd;
    const Utf8Char c = decode_utf8(view(src_), at);
    if (c.len == 0) throw LexError{"invalid UTF-8 in source", loc_at(at)};
    *len = c.len;
    return c.cp;
  }

  // The n-th code point ahead of the cursor.
  uint32_t peek(size_t n = 0) const {
    size_t at = pos_, len = 0;
    uint32_t c = decode(at, &len);
    for (size_t i = 0; i < n && c != kEnd; ++i) {
      at += len;
      c = decode(at, &len);
    }
    return c;
  }

  void bump() {
    size_t len;
    const uint32_t c = decode(pos_, &len);
    if (c == kEnd) return;
    pos_ += len;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  void bump(size_t n) {
    for (size_t i = 0; i < n; ++i) bump();
  }

  SourceLocation here() const { return SourceLocation{line_, column_}; }

  // Only used for error positions inside decode(), where the cursor may lag behind `at`.
  SourceLocation loc_at(size_t at) const {
    SourceLocation l{1, 1};
    for (size_t i = 0; i < at && i < src_.size(); ++i) {
      const auto b = static_cast<unsigned char>(src_[i]);
      if (b == '\n') {
        ++l.line;
        l.column = 1;
      } else if ((b & 0xc0) != 0x80) {
        ++l.column;
      }
    }
    return l;
  }

  Span new_span(SourceLocation at) {
    out_.locations.push_back(at);
    return Span{static_cast<uint32_t>(out_.locations.size() - 1)};
  }

  void emit(TokenTree t) { stack_.back().trees.push_back(t); }

  TokenStream stream_of(const std::vector<TokenTree>& trees) {
    TokenBuilder b(*out_.arena);
    for (const TokenTree& t : trees) b.push(t);
    return b.stream();
  }

  Str keep(std::string_view text) { return copy(*out_.arena, Str(text.data(), text.size())); }
  Str view(std::string_view text) const { return Str(text.data(), text.size()); }

  // --- trivia ---------------------------------------------------------------------------

  void skip_bom_and_shebang() {
    if (src_.substr(0, 3) == "\xef\xbb\xbf") pos_ = 3;
    if (src_.substr(pos_, 2) != "#!") return;
    // `#![attr]` at the start is an inner attribute, not a shebang line.
    size_t at = pos_ + 2;
    while (at < src_.size() && (src_[at] == ' ' || src_[at] == '\t' || src_[at] == '\n' ||
                                src_[at] == '\r')) {
      ++at;
    }
    if (at < src_.size() && src_[at] == '[') return;
    while (pos_ < src_.size() && src_[pos_] != '\n') bump();
  }

  // Skips whitespace and plain comments; stops at a doc comment, which is a token.
  void skip_trivia() {
    while (true) {
      const uint32_t c = peek();
      if (c == kEnd) return;
      if (is_whitespace(c)) {
        bump();
      } else if (c == '/' && peek(1) == '/') {
        if (line_doc_kind() != 0) return;
        while (pos_ < src_.size() && src_[pos_] != '\n') bump();
      } else if (c == '/' && peek(1) == '*') {
        if (block_doc_kind() != 0) return;
        block_comment();
      } else {
        return;
      }
    }
  }

  // '/' for `///`, '!' for `//!`, 0 for a plain line comment (`////` is plain).
  int line_doc_kind() const {
    const uint32_t c = peek(2);
    if (c == '!') return '!';
    if (c == '/' && peek(3) != '/') return '/';
    return 0;
  }
  // '*' for `/**`, '!' for `/*!`, 0 for a plain one (`/**/` and `/***` are plain).
  int block_doc_kind() const {
    const uint32_t c = peek(2);
    if (c == '!') return '!';
    if (c == '*' && peek(3) != '*' && peek(3) != '/') return '*';
    return 0;
  }

  // Skips a block comment, nested ones included; returns the text between the delimiters.
  std::string_view block_comment() {
    const SourceLocation start = here();
    bump(2);
    const size_t text_start = pos_;
    size_t depth = 1;
    while (true) {
      if (pos_ >= src_.size()) throw LexError{"unterminated block comment", start};
      if (src_[pos_] == '/' && peek(1) == '*') {
        bump(2);
        ++depth;
      } else if (src_[pos_] == '*' && peek(1) == '/') {
        const size_t text_end = pos_;
        bump(2);
        if (--depth == 0) return src_.substr(text_start, text_end - text_start);
      } else {
        bump();
      }
    }
  }

  // A carriage return that is not part of a CRLF line end (those are read as LF before
  // lexing) may stand in whitespace and plain comments only, as in the compiler.
  [[noreturn]] void bare_cr(const std::string& where) const { bare_cr(where, here()); }
  [[noreturn]] static void bare_cr(const std::string& where, SourceLocation at) {
    throw LexError{"bare CR not allowed in " + where, at};
  }

  // --- tokens ---------------------------------------------------------------------------

  void token() {
    const uint32_t c = peek();
    if (c == '/' && peek(1) == '/') return line_doc_comment();
    if (c == '/' && peek(1) == '*') return block_doc_comment();
    if (c == '(' || c == '[' || c == '{') return open_group(static_cast<char>(c));
    if (c == ')' || c == ']' || c == '}') return close_group(static_cast<char>(c));
    if (c == '\'') return quote();
    if (c == '"') return quoted_literal(here(), pos_, '"', "string literal");
    if (is_digit(c)) return number();
    if (c == 'r' || c == 'b' || c == 'c') {
      if (prefixed_literal(c)) return;
    }
    if (is_ident_start(c)) return ident();
    if (is_punct_char(c)) return punct();
    std::string shown = c < 0x20 || c == 0x7f ? "control character" : "`" + cur_char() + "`";
    throw LexError{"unknown start of token: " + shown, here()};
  }

  std::string cur_char() const {
    size_t len;
    decode(pos_, &len);
    return std::string(src_.substr(pos_, len));
  }

  static char open_char(Delimiter d) {
    switch (d) {
      case Delimiter::Parenthesis: return '(';
      case Delimiter::Bracket: return '[';
      case Delimiter::Brace: return '{';
      case Delimiter::None: break;
    }
    return ' ';
  }

  void open_group(char ch) {
    const SourceLocation at = here();
    OpenGroup g;
    g.delimiter = ch == '(' ? Delimiter::Parenthesis
                  : ch == '[' ? Delimiter::Bracket
                              : Delimiter::Brace;
    g.close = ch == '(' ? ')' : ch == '[' ? ']' : '}';
    g.whole = new_span(at);
    g.open = new_span(at);
    g.at = at;
    if (stack_.size() > kMaxLexNesting) throw LexError{"delimiters are nested too deeply", at};
    bump();
    stack_.push_back(std::move(g));
  }

  void close_group(char ch) {
    const SourceLocation at = here();
    if (stack_.size() == 1) {
      throw LexError{std::string("unexpected closing delimiter: `") + ch + "`", at};
    }
    if (stack_.back().close != ch) {
      throw LexError{std::string("mismatched closing delimiter: `") + ch + "`, expected `" +
                         stack_.back().close + "`",
                     at};
    }
    const Span close = new_span(at);
    bump();
    OpenGroup g = std::move(stack_.back());
    stack_.pop_back();
    emit(TokenTree::group(g.delimiter, stream_of(g.trees), DelimSpan{g.whole, g.open, close}));
  }

  // Joint when the very next character is punctuation that continues an operator: not the
  // quote that starts a character literal or lifetime, and not the start of a comment.
  Spacing spacing_after() const {
    const uint32_t n = peek();
    if (n == kEnd || !is_punct_char(n) || n == '\'') return Spacing::Alone;
    if (n == '/' && (peek(1) == '/' || peek(1) == '*')) return Spacing::Alone;
    return Spacing::Joint;
  }

  void punct() {
    const SourceLocation at = here();
    const char ch = static_cast<char>(peek());
    bump();
    emit(TokenTree::punct(ch, spacing_after(), new_span(at)));
  }

  // Consumes identifier characters and returns them.
  std::string_view ident_chars() {
    const size_t start = pos_;
    while (is_ident_continue(peek())) bump();
    return src_.substr(start, pos_ - start);
  }

  void ident() {
    const SourceLocation at = here();
    emit(TokenTree::ident(view(ident_chars()), new_span(at)));
  }

  // `r#name`; the cursor is at the `r`.
  void raw_ident(SourceLocation at) {
    bump(2);
    const SourceLocation name_at = here();
    std::string_view name = ident_chars();
    if (cannot_be_raw(name)) {
      throw LexError{"`" + std::string(name) + "` cannot be a raw identifier", name_at};
    }
    emit(TokenTree::ident(view(name), new_span(at), true));
  }

  // A literal suffix (`u8`, `f64`, any identifier) directly after a literal.
  void suffix() {
    if (is_ident_start(peek())) ident_chars();
  }

  void emit_literal(SourceLocation at, size_t start) {
    suffix();
    emit(TokenTree::literal(view(src_.substr(start, pos_ - start)), new_span(at)));
  }

  // `'`: a character literal or a lifetime.
  void quote() {
    const SourceLocation at = here();
    const uint32_t c = peek(1);
    const bool is_char =
        c == '\\' || (c != kEnd && c != '\n' && peek(2) == '\'') || !is_ident_start(c);
    if (is_char) return quoted_literal(at, pos_, '\'', "character literal");
    bump();  // the quote
    const Span quote_span = new_span(at);
    const SourceLocation name_at = here();
    const bool raw = c == 'r' && peek(1) == '#' && is_ident_start(peek(2));
    if (raw) bump(2);
    std::string_view name = ident_chars();
    if (peek() == '\'') {
      throw LexError{"character literal may only contain one codepoint", at};
    }
    if (raw && cannot_be_raw(name)) {
      throw LexError{"`" + std::string(name) + "` cannot be a raw lifetime", name_at};
    }
    emit(TokenTree::punct('\'', Spacing::Joint, quote_span));
    emit(TokenTree::ident(view(name), new_span(name_at), raw));
  }

  // A literal delimited by `quote` with backslash escapes; the cursor is at the opening
  // quote, `start` where the literal's text begins (before any prefix).
  void quoted_literal(SourceLocation at, size_t start, char quote_ch, const char* what) {
    bump();  // opening quote
    while (true) {
      const uint32_t c = peek();
      if (c == kEnd || (quote_ch == '\'' && c == '\n')) {
        throw LexError{std::string("unterminated ") + what, at};
      }
      if (c == '\r') bare_cr(what);
      bump();
      if (c == '\\') {
        if (peek() == kEnd) throw LexError{std::string("unterminated ") + what, at};
        if (peek() == '\r') bare_cr(what);
        bump();  // the escaped character; a line continuation's newline included
      } else if (c == static_cast<uint32_t>(quote_ch)) {
        break;
      }
    }
    emit_literal(at, start);
  }

  // `r"..."#` and friends; the cursor is at the `r`.
  void raw_string(SourceLocation at, size_t start, const char* what) {
    bump();  // r
    size_t hashes = 0;
    while (peek() == '#') {
      bump();
      ++hashes;
    }
    if (peek() != '"') {
      throw LexError{"found invalid character; only `#` is allowed in raw string delimitation",
                     here()};
    }
    if (hashes > 255) throw LexError{"too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols", at};
    bump();
    while (true) {
      if (pos_ >= src_.size()) throw LexError{std::string("unterminated raw ") + what, at};
      const char c = src_[pos_];
      if (c == '\r') bare_cr(std::string("raw ") + what);
      bump();
      if (c == '"' && src_.size() - pos_ >= hashes &&
          src_.substr(pos_, hashes).find_first_not_of('#') == std::string_view::npos) {
        bump(hashes);
        break;
      }
    }
    emit_literal(at, start);
  }

  // Literals written with a letter prefix (`r"`, `r#"`, `b'`, `b"`, `br"`, `c"`, `cr"`) and
  // raw identifiers. Returns false when the letter starts a plain identifier.
  bool prefixed_literal(uint32_t c) {
    const SourceLocation at = here();
    const size_t start = pos_;
    const uint32_t n1 = peek(1);
    if (c == 'r') {
      if (n1 == '"') return raw_string(at, start, "string"), true;
      if (n1 == '#') {
        if (is_ident_start(peek(2))) return raw_ident(at), true;
        return raw_string(at, start, "string"), true;
      }
      return false;
    }
    const bool byte = c == 'b';
    if (byte && n1 == '\'') {
      bump();
      quoted_literal(at, start, '\'', "byte constant");
      return true;
    }
    if (n1 == '"') {
      bump();
      quoted_literal(at, start, '"', byte ? "double quote byte string" : "C string");
      return true;
    }
    if (n1 == 'r' && (peek(2) == '"' || peek(2) == '#')) {
      bump();
      raw_string(at, start, byte ? "byte string" : "C string");
      return true;
    }
    return false;
  }

  void number() {
    const SourceLocation at = here();
    const size_t start = pos_;
    const uint32_t c1 = peek(1);
    if (peek() == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
      bump(2);
      // Hex digits include `e` and `f`, so a hex literal's suffix starts at the first letter
      // past `f`; binary and octal take every decimal digit (the compiler checks them).
      const bool hex = c1 == 'x';
      while (hex ? (is_hex_digit(peek()) || peek() == '_') : (is_digit(peek()) || peek() == '_')) {
        bump();
      }
      return emit_literal(at, start);
    }
    digits();
    // `1.` is a float unless the dot starts a range (`1..2`) or a field or method (`1.foo`).
    if (peek() == '.' && peek(1) != '.' && !is_ident_start(peek(1))) {
      bump();
      if (is_digit(peek())) {
        digits();
        exponent();
      }
      return emit_literal(at, start);
    }
    exponent();
    emit_literal(at, start);
  }

  void digits() {
    while (is_digit(peek()) || peek() == '_') bump();
  }

  void exponent() {
    if (peek() != 'e' && peek() != 'E') return;
    size_t n = 1;
    if (peek(1) == '+' || peek(1) == '-') n = 2;
    // Only digits make an exponent; otherwise the `e` starts the suffix.
    size_t k = n;
    while (peek(k) == '_') ++k;
    if (!is_digit(peek(k))) return;
    bump(n);
    digits();
  }

  // `///`, `//!`: the text after the marker up to the end of the line.
  void line_doc_comment() {
    const SourceLocation at = here();
    const bool inner = line_doc_kind() == '!';
    bump(3);
    const size_t text_start = pos_;
    while (pos_ < src_.size() && src_[pos_] != '\n') bump();
    const std::string_view text = src_.substr(text_start, pos_ - text_start);
    if (text.find('\r') != std::string_view::npos) bare_cr("doc comment", at);
    doc_attribute(at, inner, text);
  }

  void block_doc_comment() {
    const SourceLocation at = here();
    const bool inner = block_doc_kind() == '!';
    std::string_view text = block_comment();
    if (text.find('\r') != std::string_view::npos) bare_cr("doc comment", at);
    doc_attribute(at, inner, text.substr(1));  // drop the `*` or `!` of the marker
  }

  // A doc comment as the compiler presents it: `#[doc = "text"]`, `#![doc = "text"]`.
  void doc_attribute(SourceLocation at, bool inner, std::string_view text) {
    // The compiler gives the `#` alone even before the `!` of an inner doc comment.
    emit(TokenTree::punct('#', Spacing::Alone, new_span(at)));
    if (inner) emit(TokenTree::punct('!', Spacing::Alone, new_span(at)));
    const Span whole = new_span(at), open = new_span(at);
    std::vector<TokenTree> body;
    body.push_back(TokenTree::ident("doc", new_span(at)));
    body.push_back(TokenTree::punct('=', Spacing::Alone, new_span(at)));
    body.push_back(TokenTree::literal(keep(doc_literal(text)), new_span(at)));
    emit(TokenTree::group(Delimiter::Bracket, stream_of(body), DelimSpan{whole, open, new_span(at)}));
  }

  std::string_view src_;
  size_t pos_ = 0;
  uint32_t line_ = 1, column_ = 1;
  LexedSource out_;
  std::vector<OpenGroup> stack_ = std::vector<OpenGroup>(1);
};

}  // namespace

LexedSource lex(std::string_view source) {
  // The compiler reads source files with `\r\n` line ends turned into `\n`, which shows in
  // the text of literals and doc comments that span lines. The text is kept in the
  // source's arena, where the tokens' texts point.
  LexedSource out;
  std::string normalized;
  normalized.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    normalized += source[i];
  }
  const Str kept = copy(*out.arena, Str(normalized.data(), normalized.size()));
  return Lexer(std::move(out), std::string_view(kept.ptr, kept.len)).run();
}

const LexedSource& lex_kept(std::string_view source) {
  static std::vector<std::unique_ptr<LexedSource>> kept;
  kept.push_back(std::make_unique<LexedSource>(lex(source)));
  return *kept.back();
}

}  // namespace vesk::host
