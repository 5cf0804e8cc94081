/*
 * Checks the test lexer by comparing compact descriptions of its token streams with expected
 * strings, and by looking directly at spans, error positions and nesting depth. The table tests go
 * through check_cases to lexed(), which calls the lexer and lets describe() write out the result
 * or, on a LexError, gives the message as text. The error and nesting tests catch the exception
 * themselves, because they also need its position.
 */
#include "testing/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "literal_forms.h"
#include "testing/to_source.h"

namespace vesk::host {
namespace {

// A compact picture of a stream: I(ident) L(literal) P(alone punct) J(joint punct), groups
// with their delimiters around their contents.
std::string describe(const TokenStream& s) {
  std::string out;
  for (const TokenTree& t : s) {
    // The separator goes before every item but the first, so an empty stream gives an empty string
    // and an empty group prints as `()` with nothing inside.
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident: out += "I(" + host::ident_text(t) + ")"; break;
      case TokenKind::Literal: out += "L(" + str(t.text) + ")"; break;
      case TokenKind::Punct:
        out += t.spacing == Spacing::Joint ? "J(" : "P(";
        out += t.ch;
        out += ')';
        break;
      case TokenKind::Group: {
        // Indexed by the numeric value of the delimiter, so both arrays must keep the enum's
        // order: parenthesis, brace, bracket, none.
        static const char* kOpen[] = {"(", "{", "[", "<none>"};
        static const char* kClose[] = {")", "}", "]", "</none>"};
        const int d = static_cast<int>(t.delimiter);
        // Recurses once per group level, which suits the shallow sources here; the deep nesting
        // test walks its tree in a loop instead.
        out += kOpen[d] + describe(t.stream) + kClose[d];
        break;
      }
    }
  }
  return out;
}

// Turns a lexing error into text, so that an unexpected one shows up as a mismatch for its own row
// and the other rows still run.
std::string lexed(std::string_view src) {
  try {
    return describe(lex_tokens(src));
  } catch (const LexError& e) {
    return "error: " + e.message;
  }
}

// Every literal form is one literal token whose text is exactly the source.
TEST(Lexer, EachLiteralFormIsOneToken) {
  for (const char* src : test_data::kLiteralForms) {
    EXPECT_EQ(lexed(src), "L(" + std::string(src) + ")") << src;
  }
}

struct Case {
  const char* src;
  const char* tokens;
};

void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(lexed(c.src), c.tokens) << "source: " << c.src;
}

// A punctuation character is joint when another one follows it with nothing in between, and alone
// otherwise. So `<<=` gives J(<) J(<) P(=), while in `a + = b` the space leaves both alone. A
// delimiter, identifier or literal coming next also leaves it alone, as in `!(x)` and `$x`.
TEST(Lexer, PunctuationSpacing) {
  check_cases({
      {"a::b", "I(a) J(:) P(:) I(b)"},
      {"f() -> T", "I(f) () J(-) P(>) I(T)"},
      {"x => y", "I(x) J(=) P(>) I(y)"},
      {"0..=9", "L(0) J(.) J(.) P(=) L(9)"},
      {"a <<= 1", "I(a) J(<) J(<) P(=) L(1)"},
      {"a&&b", "I(a) J(&) P(&) I(b)"},
      {"a + = b", "I(a) P(+) P(=) I(b)"},
      {"x...", "I(x) J(.) J(.) P(.)"},
      {"$x", "P($) I(x)"},
      {"#[a]", "P(#) [I(a)]"},
      {"!(x)", "P(!) (I(x))"},
      {"(;)", "(P(;))"},
      {"&&'a x", "J(&) P(&) J(') I(a) I(x)"},     // a quote never joins the punct before
      {"=' '", "P(=) L(' ')"},
      {"+// comment\n=", "P(+) P(=)"},              // nor does a comment
      {"+/* c */=", "P(+) P(=)"},
      {"a/b", "I(a) P(/) I(b)"},
      {"a /= b", "I(a) J(/) P(=) I(b)"},
      {"?;", "J(?) P(;)"},
  });
}

// A dot belongs to the number only if neither a second dot nor a name follows: `2.` before `)` is
// one literal, but `1..2` and `1.foo()` start with the literal `1`. `x.0.1` yields the single
// literal `0.1`, so a reader of nested tuple fields has to split it. The letters `r`, `b`, `c`,
// `br` and `cr` are ordinary identifiers when no literal follows them.
TEST(Lexer, IdentifiersAndNumbersNextToDots) {
  check_cases({
      {"r#match r#x _ _x", "I(r#match) I(r#x) I(_) I(_x)"},
      {"ünïcode 变量 x1", "I(ünïcode) I(变量) I(x1)"},
      {"1..2", "L(1) J(.) P(.) L(2)"},
      {"x.0.1", "I(x) P(.) L(0.1)"},
      {"x.0", "I(x) P(.) L(0)"},
      {"1.foo()", "L(1) P(.) I(foo) ()"},
      {"1.e3", "L(1) P(.) I(e3)"},
      {"1.0.max(2.)", "L(1.0) P(.) I(max) (L(2.))"},
      {"1.0..2.0", "L(1.0) J(.) P(.) L(2.0)"},
      {"rb br cr c r b", "I(rb) I(br) I(cr) I(c) I(r) I(b)"},
  });
}

// A quote starts a character literal if a closing quote follows the one character, and otherwise a
// joint `'` before an identifier. Hence `'a' 'a` gives a literal and then a lifetime of two
// tokens.
TEST(Lexer, LifetimesAndCharacters) {
  check_cases({
      {"'a", "J(') I(a)"},
      {"&'static str", "P(&) J(') I(static) I(str)"},
      {"'_", "J(') I(_)"},
      {"'r#a", "J(') I(r#a)"},
      {"<'a, 'b>", "P(<) J(') I(a) P(,) J(') I(b) P(>)"},
      {"'a: loop {}", "J(') I(a) P(:) I(loop) {}"},
      {"'a' 'a", "L('a') J(') I(a)"},
      {"('a')", "(L('a'))"},
      {"'r'", "L('r')"},
  });
}

TEST(Lexer, CommentsAndDocComments) {
  check_cases({
      {"/// outer\nfn", R"(P(#) [I(doc) P(=) L(" outer")] I(fn))"},
      {"//! inner", R"(P(#) P(!) [I(doc) P(=) L(" inner")])"},
      {"/** block */", R"(P(#) [I(doc) P(=) L(" block ")])"},
      {"/*! inner block */", R"(P(#) P(!) [I(doc) P(=) L(" inner block ")])"},
      {"/// say \"hi\" \\ there\r\n", R"(P(#) [I(doc) P(=) L(" say \"hi\" \\ there")])"},
      {"///", R"(P(#) [I(doc) P(=) L("")])"},
      // the text escaped as the compiler's `char::escape_debug` does it
      {"/// it's\tone\x01", R"(P(#) [I(doc) P(=) L(" it\'s\tone\u{1}")])"},
      {"/// e\xcc\x81 [\xe2\x80\x8b] 变 😀", R"(P(#) [I(doc) P(=) L(" e\u{301} [\u{200b}] 变 😀")])"},
      {"/** a\r\n b */", R"(P(#) [I(doc) P(=) L(" a\n b ")])"},  // CRLF read as LF
      {"\"x\r\ny\"\r\nz", "L(\"x\ny\") I(z)"},
      {"/**\n * a\n */", R"(P(#) [I(doc) P(=) L("\n * a\n ")])"},
      {"//// plain\n/***/ /**/ /*** plain */ x", "I(x)"},
      {"/* outer /* nested */ still comment */ x", "I(x)"},
      {"a // line\nb", "I(a) I(b)"},
      {"#!/usr/bin/env run\nfn", "I(fn)"},
      {"#![allow(x)]", "J(#) P(!) [I(allow) (I(x))]"},
      {"#! [cfg(x)]", "J(#) P(!) [I(cfg) (I(x))]"},
      {"\xef\xbb\xbf" "x", "I(x)"},
      // a bare CR is whitespace outside literals and doc comments
      {"a\r\r\nb // c\rd\n/* e\rf */", "I(a) I(b)"},
  });
}

struct ErrorCase {
  const char* src;
  const char* message;
  uint32_t line, column;
};

TEST(Lexer, ErrorsAtTheirStartingPosition) {
  // Unterminated forms are reported where they begin, not where the input ends, so `b"abc` on the
  // second line gives 2:3. A bare CR in a literal is reported at the CR itself, but in a doc
  // comment at the start of the comment. In `é "x` the quote is at column 3, though `é` takes two
  // bytes.
  const ErrorCase cases[] = {
      {"x \"abc", "unterminated string literal", 1, 3},
      {"\n  b\"abc", "unterminated double quote byte string", 2, 3},
      {"c\"abc", "unterminated C string", 1, 1},
      {"r#\"abc\"", "unterminated raw string", 1, 1},
      {"br##\"abc\"#", "unterminated raw byte string", 1, 1},
      {"r#*", "only `#` is allowed in raw string delimitation", 1, 3},
      {"x = '\\", "unterminated character literal", 1, 5},
      {"' ", "unterminated character literal", 1, 1},
      {"'ab'", "character literal may only contain one codepoint", 1, 1},
      {"b'x", "unterminated byte constant", 1, 1},
      {"é \"x", "unterminated string literal", 1, 3},  // columns count characters
      {"a\n/* /* */", "unterminated block comment", 2, 1},
      {"/** doc", "unterminated block comment", 1, 1},
      {"fn f() {\n  (x)\n", "unclosed delimiter `{`", 1, 8},
      {"x)", "unexpected closing delimiter: `)`", 1, 2},
      {"[(])", "mismatched closing delimiter: `]`, expected `)`", 1, 3},
      {"a\n  \\", "unknown start of token: `\\`", 2, 3},
      {"`x`", "unknown start of token: `", 1, 1},
      {"r#self", "`self` cannot be a raw identifier", 1, 3},
      {"x \xff", "invalid UTF-8", 1, 3},
      // what the compiler refuses: overlong forms, surrogates, code points past U+10FFFF
      {"\xc1\xa1", "invalid UTF-8", 1, 1},
      {"a \xe0\x80\xaf", "invalid UTF-8", 1, 3},
      {"\"\xed\xa0\x80\"", "invalid UTF-8", 1, 2},
      {"\xf4\x90\x80\x80", "invalid UTF-8", 1, 1},
      {"'\xf8\x88\x80\x80\x80'", "invalid UTF-8", 1, 2},
      // a CR that is not part of a CRLF line end, inside a literal or a doc comment
      {"\"a\r\r\nb\"", "bare CR not allowed in string literal", 1, 3},
      {"x '\r'", "bare CR not allowed in character literal", 1, 4},
      {"\"\\\r\"", "bare CR not allowed in string literal", 1, 3},
      {"br\"\r\"", "bare CR not allowed in raw byte string", 1, 4},
      {"  /// doc\r\r\n", "bare CR not allowed in doc comment", 1, 3},
      {"/** a\rb */", "bare CR not allowed in doc comment", 1, 1},
  };
  for (const ErrorCase& c : cases) {
    try {
      lex(c.src);
      ADD_FAILURE() << "lexed without error: " << c.src;
    } catch (const LexError& e) {
      // A substring match, so a row may give only part of the message.
      EXPECT_NE(e.message.find(c.message), std::string::npos)
          << c.src << " gave: " << e.message;
      EXPECT_EQ(e.at.line, c.line) << c.src;
      EXPECT_EQ(e.at.column, c.column) << c.src;
    }
  }
}

// Span ids count up from 1 in source order (a group's whole and opening span at its start,
// its closing span after its contents) and each one locates the token.
TEST(Lexer, SpansNumberTokensInSourceOrderWithTheirLocations) {
  const LexedSource src = lex("fn f(a: u8) {\n  x\n}");
  std::vector<std::pair<uint32_t, SourceLocation>> seen;
  std::vector<std::pair<const TokenTree*, bool>> work;  // (tree, closing)
  // Pushed in reverse, since the stack hands back the last entry first and the trees must come out
  // in source order.
  for (size_t i = src.tokens.size(); i-- > 0;) work.push_back({&src.tokens[i], false});
  while (!work.empty()) {
    // Copies the pair; a reference into the vector would dangle after pop_back.
    auto [t, closing] = work.back();
    work.pop_back();
    if (closing) {
      seen.push_back({t->close.id, src.location(t->close)});
      continue;
    }
    seen.push_back({t->span.id, src.location(t->span)});
    if (!t->is_group()) continue;
    seen.push_back({t->open.id, src.location(t->open)});
    // Pushed before the contents, so it is popped after all of them, matching the rule that a
    // closing span is numbered last. In `(a: u8)` the group and its opening take ids 3 and 4, the
    // contents 5 to 7, and the `)` 8.
    work.push_back({t, true});
    for (size_t i = t->stream.size(); i-- > 0;) work.push_back({&t->stream[i], false});
  }
  const std::vector<std::pair<uint32_t, uint32_t>> where = {
      {1, 1}, {1, 4}, {1, 5}, {1, 5}, {1, 6}, {1, 7}, {1, 9}, {1, 11},  // fn f ( ( a : u8 )
      {1, 13}, {1, 13}, {2, 3}, {3, 1}};                                  // { { x }
  ASSERT_EQ(seen.size(), where.size());
  // One entry more than there are spans, because the ids start at 1 and index 0 belongs to no
  // token.
  ASSERT_EQ(src.locations.size(), where.size() + 1);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, i + 1) << "token " << i;
    EXPECT_EQ(seen[i].second.line, where[i].first) << "token " << i;
    EXPECT_EQ(seen[i].second.column, where[i].second) << "token " << i;
  }
  EXPECT_EQ(src.location(Span::call_site()).line, 0u);
}

TEST(Lexer, DocCommentTokensCarryTheCommentsLocation) {
  const LexedSource src = lex("x\n  /// d\n");
  ASSERT_EQ(src.tokens.size(), 3u);
  const TokenTree& bracket = src.tokens[2];
  for (Span s : {src.tokens[1].span, bracket.open, bracket.close, bracket.stream[2].span}) {
    EXPECT_EQ(src.location(s).line, 2u);
    EXPECT_EQ(src.location(s).column, 3u);
  }
}

// Nesting is handled with an explicit stack up to the limit; beyond it is an error at the
// first delimiter too many, not a stack overflow.
TEST(Lexer, DeepNestingLexesUpToTheLimitAndFailsCleanlyBeyond) {
  const size_t depth = kMaxLexNesting;
  std::string src(depth, '[');
  src += std::string(depth, ']');
  const LexedSource lexed_src = lex(src);
  const TokenTree* t = &lexed_src.tokens[0];
  // Starts at 1 for the outermost group; the loop ends at the innermost one, whose stream is
  // empty.
  size_t levels = 1;
  while (!t->stream.empty()) {
    t = &t->stream[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth);

  const std::string too_deep = std::string(100000, '(') + std::string(100000, ')');
  try {
    lex(too_deep);
    ADD_FAILURE() << "100000 levels lexed";
  } catch (const LexError& e) {
    EXPECT_EQ(e.message, "delimiters are nested too deeply");
    // The input is one line of single-column characters, so the first kMaxLexNesting delimiters
    // are accepted and the error falls on the next column.
    EXPECT_EQ(e.at.column, kMaxLexNesting + 1);
  }
}

}  // namespace
}  // namespace vesk::host
