// The argument keywords of `#[instrument(...)]`, each a token type of its own
// (`kw::name`, `kw::skip`, ...), and the small token helpers the value parsers share.
//
// A keyword matches exactly one non-raw identifier whose whole text is the keyword (case
// counts: `Level` is not `level`, `skip_all` is not `skip`) and remembers its span.
#pragma once

#include <cstddef>

#include "host/str.h"
#include "host/token.h"
#include "syntax/parse_stream.h"

namespace vesk::attr {

namespace kw {

// The spelling of a keyword as a template argument, so that each keyword is its own type;
// it also holds the keyword in backticks, as a lookahead lists it.
template <size_t N>
struct Spelling {
  char chars[N]{};
  char quoted[N + 2]{};
  constexpr Spelling(const char (&s)[N]) {  // NOLINT(google-explicit-constructor)
    quoted[0] = '`';
    for (size_t i = 0; i + 1 < N; ++i) chars[i] = quoted[i + 1] = s[i];
    quoted[N] = '`';
  }
};

// Consumes the keyword (its span to `span`) or fails with "expected `keyword`" at the
// current position.
bool parse_keyword(syntax::ParseStream& s, syntax::Word keyword, host::Span& span);

template <Spelling S>
struct Keyword {
  host::Span span;  // the identifier's span in the user's source

  static constexpr host::Str text() { return host::Str(S.chars, sizeof S.chars - 1); }
  static constexpr syntax::Word word() { return syntax::Word(text()); }
  // "`text`": the keyword as a lookahead lists it.
  static constexpr host::Str description() { return host::Str(S.quoted, sizeof S.quoted - 1); }
  // Is the next token this keyword? Consumes nothing.
  static bool peek(const syntax::ParseStream& s) { return s.peek(word()); }
  static bool parse(syntax::ParseStream& s) {
    Keyword k;
    return parse_keyword(s, word(), k.span);
  }
};

using fields = Keyword<"fields">;
using skip = Keyword<"skip">;
using skip_all = Keyword<"skip_all">;
using level = Keyword<"level">;
using target = Keyword<"target">;
using parent = Keyword<"parent">;
using follows_from = Keyword<"follows_from">;
using name = Keyword<"name">;
using err = Keyword<"err">;
using ret = Keyword<"ret">;
using crate = Keyword<"crate">;

}  // namespace kw

// Consumes `=` or fails with "expected `=`" at the current position.
bool expect_eq(syntax::ParseStream& s);

// An identifier that may name something: raw, or neither a keyword, a reserved word nor `_`.
bool is_plain_ident(const host::TokenTree* tree);

// A value that a declarative macro passed on as a fragment (`$l:literal`, `$n:expr`,
// `$p:path`, ...) arrives in an invisible group, nested once per macro it went through. The
// value parsers read through such groups, keeping the tokens and spans inside them:
// `read(s)` runs on the innermost group's contents, which it must use up ("unexpected token"
// at the first one left), or on `s` itself when no group is next. `read` returns false
// after recording an error.
template <class Read>
bool read_through_fragment(syntax::ParseStream& s, Read&& read) {
  if (!s.peek_group(host::Delimiter::None)) return read(s);
  return syntax::parse_nested_group(s, [&read](syntax::ParseStream& inner, syntax::Node&) {
           if (!read_through_fragment(inner, read)) return false;
           return inner.is_empty() || static_cast<bool>(inner.fail("unexpected token"));
         }) != nullptr;
}

// The tree that stands for the next one: the only tree inside the invisible groups of a
// fragment, else the tree itself (null at the end).
const host::TokenTree* peek_through_fragment(const syntax::ParseStream& s);

}  // namespace vesk::attr
