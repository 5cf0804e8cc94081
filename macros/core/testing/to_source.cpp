#include "testing/to_source.h"

namespace vesk::host {

namespace {

void write_source(TokenStream stream, std::string& out) {
  bool glue = true;  // no space before the first token of a group
  for (const TokenTree& t : stream) {
    if (!glue) out += ' ';
    glue = false;
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out.append(t.text.ptr, t.text.len);
        break;
      case TokenKind::Literal: out.append(t.text.ptr, t.text.len); break;
      case TokenKind::Punct:
        out += t.ch;
        // A joint punctuation character is glued to the next one (`::`, `=>`), and a
        // lifetime's quote to its name.
        glue = t.spacing == Spacing::Joint;
        break;
      case TokenKind::Group: {
        static constexpr const char* kOpen[] = {"(", "{", "[", ""};
        static constexpr const char* kClose[] = {")", "}", "]", ""};
        const int d = static_cast<int>(t.delimiter);
        out += kOpen[d];
        write_source(t.stream, out);
        out += kClose[d];
        break;
      }
    }
  }
}

}  // namespace

std::string to_source(TokenStream stream) {
  std::string out;
  write_source(stream, out);
  return out;
}

}  // namespace vesk::host
