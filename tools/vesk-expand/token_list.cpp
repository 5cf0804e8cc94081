/*
 * Flattens nested tokens into indented lines, depth first. A group writes its opening line and
 * pushes a frame for its contents; a used-up frame is popped and writes the matching `end` line.
 */
#include "token_list.h"

#include <vector>

#include "testing/to_source.h"

namespace vesk::tools {

std::string token_list(host::TokenStream tokens) {
  // Indexed by the delimiter's numeric value, so the order must match the enum.
  static const char* kDelim[] = {"(", "{", "[", "none"};
  std::string out;
  // An explicit stack of (stream, position): nesting is as deep as the source's.
  struct Frame {
    host::TokenStream s;
    size_t i;
    const char* delim;
  };
  std::vector<Frame> stack{{tokens, 0, nullptr}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const size_t depth = stack.size() - 1;
    if (f.i == f.s.size()) {
      // Copied out because the pop destroys the frame. Null marks the outermost stream, so `depth
      // - 1` is not computed at depth 0; a top-level group ends at depth 1, indented by 0.
      const char* delim = f.delim;
      stack.pop_back();
      if (delim) out.append(2 * (depth - 1), ' ').append("end ").append(delim) += '\n';
      continue;
    }
    const host::TokenTree& t = f.s[f.i++];
    out.append(2 * depth, ' ');
    switch (t.kind) {
      case host::TokenKind::Ident: out += "ident " + host::ident_text(t) + "\n"; break;
      case host::TokenKind::Literal: out += "literal " + host::str(t.text) + "\n"; break;
      case host::TokenKind::Punct:
        out += "punct ";
        out += t.ch;
        out += t.spacing == host::Spacing::Joint ? " joint\n" : " alone\n";
        break;
      case host::TokenKind::Group: {
        const char* delim = kDelim[static_cast<int>(t.delimiter)];
        out.append("group ").append(delim) += '\n';
        stack.push_back({t.stream, 0, delim});  // `f` is not used past this point
        break;
      }
    }
  }
  return out;
}

}  // namespace vesk::tools
