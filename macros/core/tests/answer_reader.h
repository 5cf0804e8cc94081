// Reads an answer buffer of the core back into a description that tests compare: `ref(N)`
// for a reference to input tree N, `contents(N)` for the whole contents of input group N,
// `text@span` for a new token (`~` after a joint punctuation character), `(@span ...)` for
// a new group, with its delimiter's opening character in place of `(`; a text entry reads
// as the new tokens it lexes into; `<failure: message>` for a failure answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/codec.h"
#include "testing/lexer.h"
#include "testing/to_source.h"

namespace vesk::host::testing {

struct OutputReader {
  const std::vector<uint8_t>& b;
  size_t pos = 0;
  uint32_t u32() {
    uint32_t v = b.at(pos) | b.at(pos + 1) << 8 | b.at(pos + 2) << 16 | uint32_t(b.at(pos + 3)) << 24;
    pos += 4;
    return v;
  }
  std::string text() {
    const uint32_t n = u32();
    std::string s(b.begin() + pos, b.begin() + pos + n);
    pos += n;
    return s;
  }
  // A text entry's trees, as the lexer reads them, in the form of new trees at the call
  // site (span 0).
  static std::string describe_text(const std::string& text) {
    try {
      return describe_trees(lex(text).tokens);
    } catch (const LexError& e) {
      return "<text that does not lex: " + e.message + ">";
    }
  }
  static std::string describe_trees(TokenStream s) {
    std::string out;
    for (const TokenTree& t : s) {
      if (!out.empty()) out += ' ';
      switch (t.kind) {
        case TokenKind::Group:
          out += "({[ "[static_cast<int>(t.delimiter)] + std::string("@0 ") +
                 describe_trees(t.stream) + ")";
          break;
        case TokenKind::Ident: out += (t.raw ? "r#" : "") + str(t.text) + "@0"; break;
        case TokenKind::Punct:
          out += t.ch;
          out += t.spacing == Spacing::Joint ? "~@0" : "@0";
          break;
        case TokenKind::Literal: out += str(t.text) + "@0"; break;
      }
    }
    return out;
  }

  std::string stream() {
    std::string out;
    const uint32_t count = u32();
    for (uint32_t i = 0; i < count; ++i) {
      if (!out.empty()) out += ' ';
      switch (static_cast<wire::Tag>(b.at(pos++))) {
        case wire::Tag::Group: {
          const char open = "({[ "[b.at(pos++)];
          const uint32_t span = u32();
          out += open + std::string("@") + std::to_string(span) + " " + stream() + ")";
          break;
        }
        case wire::Tag::Ident: {
          const uint32_t span = u32();
          const bool raw = b.at(pos++);
          out += (raw ? "r#" : "") + text() + "@" + std::to_string(span);
          break;
        }
        case wire::Tag::Punct: {
          const uint32_t span = u32();
          out += static_cast<char>(b.at(pos));
          out += b.at(pos + 1) ? "~" : "";
          pos += 2;
          out += "@" + std::to_string(span);
          break;
        }
        case wire::Tag::Literal: {
          const uint32_t span = u32();
          out += text() + "@" + std::to_string(span);
          break;
        }
        case wire::Tag::Reference: out += "ref(" + std::to_string(u32()) + ")"; break;
        case wire::Tag::Text: out += describe_text(text()); break;
        case wire::Tag::Contents: out += "contents(" + std::to_string(u32()) + ")"; break;
        default: return out + " <bad kind>";
      }
    }
    return out;
  }
};

inline std::string describe_output(const std::vector<uint8_t>& buf) {
  EXPECT_FALSE(buf.empty());
  if (buf.empty()) return "<empty>";
  if (buf[0] != static_cast<uint8_t>(wire::Status::Tokens)) {
    OutputReader r{buf, 1};
    return "<failure: " + r.text() + ">";
  }
  OutputReader r{buf, 1};
  std::string s = r.stream();
  EXPECT_EQ(r.pos, buf.size()) << "trailing bytes";
  return s;
}

}  // namespace vesk::host::testing
