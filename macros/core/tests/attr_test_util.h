// Helpers for the argument-parser tests: run the whole-stream argument parser over a
// snippet and picture the resulting record (or error) as one line of text.
//
// A `$` in a snippet marks a token and is removed before lexing: in a case that must fail,
// the token the error points at (no mark: the call site); in a case that must succeed,
// each token that records a warning, in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "attr/args.h"
#include "testing/lexer.h"
#include "testing/test_arena.h"
#include "testing/to_source.h"
#include "testing/test_arena.h"

namespace vesk::attr::testing {

struct Marked {
  std::string source;
  std::vector<host::SourceLocation> marks;
};

inline Marked strip_marks(std::string_view src) {
  Marked m;
  uint32_t line = 1, column = 1;
  for (char c : src) {
    if (c == '$') {
      m.marks.push_back({line, column});
      continue;
    }
    m.source += c;
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return m;
}

inline std::string where(host::SourceLocation at) {
  if (at.line == 0) return "call site";
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// The record of an argument list that must parse; a test failure (and an empty record)
// when it does not.
inline InstrumentArgs parsed_args(host::TokenStream tokens) {
  const host::Result<InstrumentArgs> args = parse_args(host::test_arena(), tokens);
  if (!args) ADD_FAILURE() << "the arguments do not parse: " << args.error().message();
  return *args;
}

// The error of an argument list that must not parse.
inline host::Error args_error(host::TokenStream tokens) {
  const host::Result<InstrumentArgs> args = parse_args(host::test_arena(), tokens);
  if (args) ADD_FAILURE() << "the arguments parse";
  return args.error();
}

// `::vesk`: how generated code names the library by default.
inline host::TokenStream vesk() { return crate_path(host::test_arena(), InstrumentArgs{}); }

inline std::string picture(const Level& level) {
  static const char* kNames[] = {"Trace", "Debug", "Info", "Warn", "Error"};
  if (level.kind == Level::Kind::Path) {
    return "path:" + host::to_source(print(host::test_arena(), level, vesk()));
  }
  return kNames[static_cast<int>(level.kind)];
}

inline std::string picture(const EventArgs& event) {
  std::string out = "(";
  if (event.level) out += "level=" + picture(*event.level);
  if (event.format_mode != FormatMode::Default) {
    if (event.level) out += ",";
    out += event.format_mode == FormatMode::Debug ? "Debug" : "Display";
  }
  return out + ")";
}

inline std::string picture(const LitStrOrIdent& value) {
  return (value.kind == LitStrOrIdent::Kind::LitStr ? "lit:" : "ident:") +
         host::to_source(print(host::test_arena(), value));
}

// The fields that differ from a default record, in declaration order; warnings are left
// to the marks.
inline std::string picture(const InstrumentArgs& a) {
  std::vector<std::string> parts;
  if (a.level) parts.push_back("level=" + picture(*a.level));
  if (a.name) parts.push_back("name=" + picture(*a.name));
  if (a.target) parts.push_back("target=" + picture(*a.target));
  if (a.parent) parts.push_back("parent=" + host::to_source(syntax::print_regrouped(*a.parent)));
  if (a.follows_from) {
    parts.push_back("follows_from=" + host::to_source(syntax::print_regrouped(*a.follows_from)));
  }
  if (!a.skips.empty()) {
    std::string s = "skip={";
    for (const host::TokenTree* id : a.skips) s += (s.back() == '{' ? "" : ",") + host::ident_text(*id);
    parts.push_back(s + "}");
  }
  if (a.skip_all) parts.push_back("skip_all");
  if (a.fields) {
    parts.push_back("fields=[" + host::to_source(print(host::test_arena(), *a.fields, vesk())) + "]");
  }
  if (a.err_event) parts.push_back("err" + picture(*a.err_event));
  if (a.ret_event) parts.push_back("ret" + picture(*a.ret_event));
  if (a.crate_path) parts.push_back("crate=" + host::to_source(syntax::print_regrouped(*a.crate_path)));
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

inline const char* const kUnrecognized =
    "expected one of: `name`, string literal, `target`, `parent`, `follows_from`, `level`, "
    "`skip`, `skip_all`, `fields`, `err`, `ret`, `,`";

// `« ... »` in a snippet stands for an invisible group, as a declarative macro passes a
// fragment on (`«"debug"»` for `$l:literal`). Each mark is lexed as `@(` and `) ` (same
// width, so columns stay) and the pair is then folded into a none-delimited group that
// carries the span of the `@`.
inline std::string mark_fragments(std::string_view src) {
  std::string out;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src.substr(i, 2) == "«") {
      out += "@(";
      ++i;
    } else if (src.substr(i, 2) == "»") {
      out += ") ";
      ++i;
    } else {
      out += src[i];
    }
  }
  return out;
}

inline host::TokenStream fold_fragments(host::TokenStream in) {
  host::TokenBuilder out(host::test_arena());
  for (size_t i = 0; i < in.size(); ++i) {
    host::TokenTree t = in[i];
    if (t.is_punct('@') && i + 1 < in.size() && in[i + 1].is_group(host::Delimiter::Parenthesis)) {
      out.push(host::TokenTree::group(host::Delimiter::None, fold_fragments(in[i + 1].stream),
                                      t.span));
      ++i;
      continue;
    }
    if (t.is_group()) {
      t = host::TokenTree::group(t.delimiter, fold_fragments(t.stream), t.delim_span());
    }
    out.push(t);
  }
  return out.stream();
}

// A case of the table: the argument list, and either the record's picture or
// "error: " and the exact message.
struct Case {
  const char* args;
  const char* expect;
};

inline void check_case(const Case& c) {
  SCOPED_TRACE(std::string("#[instrument(") + c.args + ")]");
  const Marked m = strip_marks(c.args);
  const host::LexedSource src = host::lex(mark_fragments(m.source));
  const std::string_view expect = c.expect;
  constexpr std::string_view kError = "error: ";
  const host::Result<InstrumentArgs> parsed = parse_args(host::test_arena(), fold_fragments(src.tokens));
  const InstrumentArgs& args = *parsed;
  const host::Error& e = parsed.error();
  if (parsed) {
    EXPECT_EQ(picture(args), expect);
    ASSERT_EQ(args.input_warnings.size(), m.marks.size()) << "warnings recorded";
    for (size_t i = 0; i < m.marks.size(); ++i) {
      EXPECT_EQ(args.input_warnings[i].message(), kUnrecognized);
      EXPECT_EQ(where(src.location(args.input_warnings[i].span())), where(m.marks[i]));
    }
  } else {
    ASSERT_EQ(host::str(e.message()),
              expect.starts_with(kError) ? expect.substr(kError.size()) : "(no error)")
        << "unexpected error at " << where(src.location(e.span()));
    ASSERT_LE(m.marks.size(), 1u) << "an error case marks one token at most";
    EXPECT_EQ(where(src.location(e.span())),
              where(m.marks.empty() ? host::SourceLocation{} : m.marks[0]));
  }
}

}  // namespace vesk::attr::testing
