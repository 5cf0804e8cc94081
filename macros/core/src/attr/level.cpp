/*
 * Reads `level = ...` into a Level and prints a Level as tokens. String and integer literals map
 * to one of five kinds through kNamed, while an identifier starts a path that is stored without
 * being resolved. A value of the wrong shape fails inside the fragment reader; a literal that
 * names no level is only noted there and reported once the reader has returned. Parsing and
 * printing both use tables that must stay in step with Level::Kind.
 */
#include "attr/level.h"

#include "attr/kw.h"
#include "host/internal.h"
#include "syntax/lit.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "quote/quote.h"

namespace vesk::attr {

using host::Str;

namespace {

constexpr const char* kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or "
    "\"error\", or a number 1-5";

// Indexed by the position in named_level's `names` and by a numeric level less one, so 4 gives
// kNamed[3], Warn. Reordering one table means reordering the others.
constexpr Level::Kind kNamed[] = {Level::Kind::Trace, Level::Kind::Debug, Level::Kind::Info,
                                  Level::Kind::Warn, Level::Kind::Error};

// Only `text` is folded, so `lower` must already be lower case: `WaRn` matches `warn`.
bool equals_ignoring_ascii_case(Str text, Str lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool named_level(Str text, Level::Kind& kind) {
  constexpr Str names[] = {"trace", "debug", "info", "warn", "error"};
  for (size_t i = 0; i < 5; ++i) {
    if (equals_ignoring_ascii_case(text, names[i])) {
      kind = kNamed[i];
      return true;
    }
  }
  return false;
}

bool numbered_level(const host::TokenTree& literal, Level::Kind& kind) {
  for (uint64_t n = 1; n <= 5; ++n) {
    if (is_level(literal, n)) {
      kind = kNamed[n - 1];
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_level(const host::TokenTree& literal, uint64_t n) {
  uint64_t value = 0;
  return syntax::int_value(literal.text, value) && value == n;
}

bool parse_level(syntax::ParseStream& s, Level& out) {
  if (!kw::level::parse(s) || !expect_eq(s)) return false;
  // A name or number that is no level is reported past the value (also when a macro's
  // fragment held it): at the next token, or the end of the group.
  bool known = false;
  const bool read = read_through_fragment(s, [&](syntax::ParseStream& in) {
    syntax::Lookahead look(in);
    Level::Kind kind = Level::Kind::Info;
    if (look.peek_string_literal()) {
      Str text;
      known = syntax::string_value(in.arena(), in.next_tree()->text, text) &&
              named_level(text, kind);
      // For an unknown name `kind` is still Info. Returning true lets the reader finish with the
      // literal consumed, and the check of `known` afterwards rejects the value.
      out = Level::of(kind);
      return true;
    }
    if (look.peek_int_literal()) {
      known = numbered_level(*in.next_tree(), kind);
      out = Level::of(kind);
      return true;
    }
    // Looking at the next tree directly is enough, since the reader has already entered the
    // invisible groups.
    if (look.test(is_plain_ident(in.peek_tree()), "identifier")) {
      syntax::Node* path = syntax::parse_path(in, syntax::PathStyle::Type);
      if (!path) return false;
      known = true;
      out = Level::of_path(path);
      return true;
    }
    return static_cast<bool>(look.fail());
  });
  if (!read) return false;
  if (!known) return s.fail(kUnknownLevel);
  return true;
}

void print(const Level& level, host::TokenStream vesk, host::TokenBuilder& out) {
  if (level.kind == Level::Kind::Path) {
    if (!level.path) host::internal_error("a path level without its path");
    syntax::print_regrouped(*level.path, out);
    return;
  }
  // The library's constant of that name, `TRACE` to `ERROR`, in the order of Level::Kind.
  constexpr host::Str kConstants[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
  host::Arena& arena = out.arena();
  const host::Span site = host::Span::call_site();
  // Path has returned above, so the kind is at most Error and the index at most 4.
  const host::TokenTree constant =
      host::TokenTree::ident(kConstants[static_cast<size_t>(level.kind)], site);
  out.append(quote::quote<"$vesk::Level::$constant">(
      arena, site, quote::fill<"vesk">(vesk), quote::fill<"constant">(host::one(arena, constant))));
}

host::TokenStream print(host::Arena& arena, const Level& level, host::TokenStream vesk) {
  host::TokenBuilder out(arena);
  print(level, vesk, out);
  return out.stream();
}

}  // namespace vesk::attr
