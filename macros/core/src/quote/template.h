// The lexer of code templates, run by the compiler that compiles the core: a template is
// turned into a list of steps once, when its `quote<...>` is compiled (quote/quote.h), and
// a template that does not lex stops that compilation.
//
// Template text reads like the Rust it produces: identifiers, literals (decimal and string),
// punctuation, the three kinds of brackets, `$name` for a placeholder and `$( ... )*` or
// `$( ... ),*` (any one punctuation character before the `*`) for a repetition. Punctuation
// characters written next to each other come out joint (`::`, `=>`, `||`), and `'` before a
// name starts a lifetime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/str.h"

namespace vesk::quote {

// A template's text as a template argument: `quote<"::vesk::Level::INFO">`.
template <size_t N>
struct Text {
  char chars[N]{};
  constexpr Text(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr host::Str view() const { return host::Str(chars, N - 1); }
};

// What the errors of a template are called. None of these functions exists: reaching one
// while a template is lexed or its fills are checked is a compile error that names it.
namespace error {
void template_has_an_unclosed_delimiter();
void template_has_a_closing_delimiter_without_its_opening();
void template_has_mismatched_delimiters();
void template_has_a_dollar_without_a_name();
void template_has_an_unterminated_string();
void template_has_a_character_that_starts_no_token();
void template_repetition_has_no_star();
void template_repetition_nests_in_a_repetition();
void template_repetition_has_no_placeholder();
void template_placeholder_stands_in_and_out_of_a_repetition();
void template_nests_too_deeply();
void template_has_a_placeholder_without_a_fill();
void template_fill_fills_no_placeholder();
void template_fill_is_given_twice();
void template_list_fill_stands_outside_a_repetition();
void template_repetition_placeholder_takes_a_list();
}  // namespace error

enum class StepKind : uint8_t {
  Ident,        // text
  Literal,      // text
  Punct,        // the character, joint or alone
  Open,         // a group: `delim`; its steps follow up to the matching Close
  Close,
  Placeholder,  // `slot`: which of the template's placeholders
  Repeat,       // a repetition: its steps follow up to the matching RepeatEnd
  RepeatEnd,    // `separator`, 0 for none
};

struct Step {
  StepKind kind = StepKind::Ident;
  char ch = 0;          // Punct: the character; Open: `(`, `[` or `{`; RepeatEnd: the separator
  bool joint = false;   // Punct
  uint16_t start = 0;   // Ident, Literal: where the text starts in the template
  uint16_t len = 0;     // Ident, Literal: its length
  uint16_t slot = 0;    // Placeholder
};

// A lexed template: its steps and the names of its placeholders, each once, in the order of
// their first use; `repeated[i]` says whether placeholder i stands in a repetition (and
// then only there). N bounds the counts: a step takes at least one character.
template <size_t N>
struct Lexed {
  Step steps[N]{};
  size_t step_count = 0;
  host::Str names[N]{};
  bool repeated[N]{};
  bool outside[N]{};
  size_t name_count = 0;
};

namespace detail {

constexpr bool is_punct(char c) {
  for (const char p : "=<>!~+-*/%^&|@.,;:#?'") {
    if (p && p == c) return true;
  }
  return false;
}
constexpr bool is_ident_start(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// How deeply a template's brackets may nest.
inline constexpr size_t kMaxTemplateDepth = 16;

// Where the lexer writes, the arrays of a Lexed.
struct LexedView {
  Step* steps;
  size_t* step_count;
  host::Str* names;
  bool* repeated;
  bool* outside;
  size_t* name_count;
};

// Str's own comparison is no constant expression.
constexpr bool same_text(host::Str a, host::Str b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The lexer itself, one function for every template (the arrays of `out` are as long as
// the template's text, which bounds every count).
constexpr void lex_into(host::Str t, LexedView out) {
  char closers[kMaxTemplateDepth]{};  // the closing character of each group open at `pos`
  size_t depth = 0;
  size_t repeat_depth = 0;  // depth + 1 of the open repetition, 0 when none
  size_t repeat_start = 0;  // its first step
  auto push = [&](Step s) { out.steps[(*out.step_count)++] = s; };
  size_t pos = 0;
  while (pos < t.size()) {
    const char c = t[pos];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++pos;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) error::template_has_a_closing_delimiter_without_its_opening();
      if (closers[depth - 1] != c) error::template_has_mismatched_delimiters();
      ++pos;
      if (repeat_depth == depth) {
        // `)` then an optional separator, then `*`.
        Step end{StepKind::RepeatEnd};
        if (pos < t.size() && is_punct(t[pos]) && t[pos] != '*') end.ch = t[pos++];
        if (pos >= t.size() || t[pos] != '*') error::template_repetition_has_no_star();
        ++pos;
        bool has_placeholder = false;
        for (size_t i = repeat_start; i < *out.step_count; ++i) {
          has_placeholder = has_placeholder || out.steps[i].kind == StepKind::Placeholder;
        }
        if (!has_placeholder) error::template_repetition_has_no_placeholder();
        push(end);
        repeat_depth = 0;
      } else {
        push(Step{StepKind::Close});
      }
      --depth;
    } else if (c == '(' || c == '[' || c == '{') {
      if (depth == kMaxTemplateDepth) error::template_nests_too_deeply();
      closers[depth++] = c == '(' ? ')' : c == '[' ? ']' : '}';
      push(Step{StepKind::Open, c});
      ++pos;
    } else if (c == '$' && pos + 1 < t.size() && t[pos + 1] == '(') {
      if (repeat_depth) error::template_repetition_nests_in_a_repetition();
      if (depth == kMaxTemplateDepth) error::template_nests_too_deeply();
      closers[depth++] = ')';
      repeat_depth = depth;
      push(Step{StepKind::Repeat});
      repeat_start = *out.step_count;
      pos += 2;
    } else if (c == '$') {
      const size_t start = ++pos;
      while (pos < t.size() && is_ident_char(t[pos])) ++pos;
      if (start == pos) error::template_has_a_dollar_without_a_name();
      const host::Str name = t.sub(start, pos - start);
      size_t slot = 0;
      while (slot < *out.name_count && !same_text(out.names[slot], name)) ++slot;
      if (slot == *out.name_count) out.names[(*out.name_count)++] = name;
      (repeat_depth ? out.repeated : out.outside)[slot] = true;
      if (out.repeated[slot] && out.outside[slot]) {
        error::template_placeholder_stands_in_and_out_of_a_repetition();
      }
      Step s{StepKind::Placeholder};
      s.slot = static_cast<uint16_t>(slot);
      push(s);
    } else if (is_ident_start(c) || (c >= '0' && c <= '9')) {
      const size_t start = pos;
      while (pos < t.size() && is_ident_char(t[pos])) ++pos;
      Step s{is_ident_start(c) ? StepKind::Ident : StepKind::Literal};
      s.start = static_cast<uint16_t>(start);
      s.len = static_cast<uint16_t>(pos - start);
      push(s);
    } else if (c == '"') {
      const size_t start = pos++;
      while (pos < t.size() && t[pos] != '"') pos += t[pos] == '\\' ? 2 : 1;
      if (pos >= t.size()) error::template_has_an_unterminated_string();
      ++pos;
      Step s{StepKind::Literal};
      s.start = static_cast<uint16_t>(start);
      s.len = static_cast<uint16_t>(pos - start);
      push(s);
    } else if (is_punct(c)) {
      ++pos;
      Step s{StepKind::Punct, c};
      s.joint = pos < t.size() && (is_punct(t[pos]) || (c == '\'' && is_ident_start(t[pos])));
      push(s);
    } else {
      error::template_has_a_character_that_starts_no_token();
    }
  }
  if (depth != 0) error::template_has_an_unclosed_delimiter();
}

}  // namespace detail

template <size_t N>
constexpr Lexed<N> lex(host::Str t) {
  Lexed<N> out;
  detail::lex_into(t, detail::LexedView{out.steps, &out.step_count, out.names, out.repeated,
                                        out.outside, &out.name_count});
  return out;
}

}  // namespace vesk::quote
