#include "attr/level.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "attr/kw.h"
#include "syntax/lit.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/template.h"

namespace vesk::attr {

namespace {

constexpr std::string_view kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or "
    "\"error\", or a number 1-5";

constexpr Level::Kind kNamed[] = {Level::Kind::Trace, Level::Kind::Debug, Level::Kind::Info,
                                  Level::Kind::Warn, Level::Kind::Error};

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::optional<Level::Kind> named_level(std::string_view text) {
  constexpr std::string_view names[] = {"trace", "debug", "info", "warn", "error"};
  for (size_t i = 0; i < std::size(names); ++i) {
    if (equals_ignoring_ascii_case(text, names[i])) return kNamed[i];
  }
  return std::nullopt;
}

std::optional<Level::Kind> numbered_level(const host::TokenTree& literal) {
  for (uint64_t n = 1; n <= 5; ++n) {
    if (is_level(literal, n)) return kNamed[n - 1];
  }
  return std::nullopt;
}

}  // namespace

bool is_level(const host::TokenTree& literal, uint64_t n) {
  const std::optional<uint64_t> value = syntax::int_value(literal.text);
  return value && *value == n;
}

Level parse_level(syntax::ParseStream& s) {
  kw::level::parse(s);
  expect_eq(s);
  // A name or number that is no level is reported past the value (also when a macro's
  // fragment held it): at the next token, or the end of the group.
  const std::optional<Level> level = read_through_fragment(s, [](syntax::ParseStream& in) {
    syntax::Lookahead look(in);
    if (look.peek_string_literal()) {
      const std::optional<std::string> text = syntax::string_value(in.next_tree().text);
      const std::optional<Level::Kind> kind = text ? named_level(*text) : std::nullopt;
      return kind ? std::optional<Level>(Level::of(*kind)) : std::nullopt;
    }
    if (look.peek_int_literal()) {
      const std::optional<Level::Kind> kind = numbered_level(in.next_tree());
      return kind ? std::optional<Level>(Level::of(*kind)) : std::nullopt;
    }
    if (look.test(is_plain_ident(in.peek_tree()), "identifier")) {
      return std::optional<Level>(Level::of_path(syntax::parse_path(in, syntax::PathStyle::Type)));
    }
    throw look.error();
  });
  if (!level) throw s.error(kUnknownLevel);
  return *level;
}

void print(const Level& level, const host::TokenStream& vesk, host::TokenStream& out) {
  const host::Span site = host::Span::call_site();
  const std::initializer_list<syntax::Fill> fills{{"vesk", vesk}};
  switch (level.kind) {
    case Level::Kind::Trace: out.append(syntax::quote("$vesk::Level::TRACE", site, fills)); return;
    case Level::Kind::Debug: out.append(syntax::quote("$vesk::Level::DEBUG", site, fills)); return;
    case Level::Kind::Info: out.append(syntax::quote("$vesk::Level::INFO", site, fills)); return;
    case Level::Kind::Warn: out.append(syntax::quote("$vesk::Level::WARN", site, fills)); return;
    case Level::Kind::Error: out.append(syntax::quote("$vesk::Level::ERROR", site, fills)); return;
    case Level::Kind::Path:
      if (!level.path) throw std::logic_error("a path level without its path");
      out.append(level.path->tokens());
      return;
  }
}

host::TokenStream print(const Level& level, const host::TokenStream& vesk) {
  host::TokenStream out;
  print(level, vesk, out);
  return out;
}

}  // namespace vesk::attr
