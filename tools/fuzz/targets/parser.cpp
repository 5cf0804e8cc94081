// The parser on source text (`«`/`»` mark invisible groups): every entry point that parses
// the whole input must print it back to exactly the same tokens with the same spans, and a
// deep copy of the tree must equal the original and print the same. A parser that fails
// must fail with an error of the input, nothing else.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "attr/args.h"
#include "finding.h"
#include "marked_source.h"
#include "syntax/parse.h"
#include "testing/parse_file.h"
#include "testing/to_source.h"

namespace {

using namespace vesk;

// Tokens and every span equal, at any depth.
bool identical(const host::TokenStream& a, const host::TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const host::TokenTree& x = a[i];
    const host::TokenTree& y = b[i];
    if (!host::same_tokens(x, y) || !(x.span == y.span)) return false;
    if (x.is_group() && (!(x.open == y.open) || !(x.close == y.close) || !identical(x.stream, y.stream))) {
      return false;
    }
  }
  return true;
}

using ParseFn = syntax::NodePtr (*)(syntax::ParseStream&);

struct Entry {
  const char* name;
  ParseFn parse;
};

const Entry kEntries[] = {
    {"file", syntax::parse_file},       {"item_fn", syntax::parse_item_fn},
    {"expr", syntax::parse_expr},       {"type", syntax::parse_type},
    {"pat", syntax::parse_pat},         {"stmt", syntax::parse_stmt},
    {"signature", syntax::parse_signature},
};

void check_entry(const Entry& e, const host::TokenStream& tokens) {
  syntax::ParseContext ctx;
  syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
  syntax::NodePtr node;
  try {
    node = e.parse(s);
    s.check_empty();
  } catch (const host::Error&) {
    return;  // the input does not parse as this: fine
  } catch (const std::exception& ex) {
    fuzz::finding(std::string("parse_") + e.name + " failed with something other than an input error", ex.what());
  }
  const host::TokenStream printed = syntax::print(*node);
  if (!identical(printed, tokens)) {
    fuzz::finding(std::string("parse_") + e.name + " does not print back the same tokens and spans",
                  host::to_source(printed));
  }
  const syntax::NodePtr copy = syntax::clone(*node);
  if (!syntax::equal(*copy, *node)) fuzz::finding(std::string("a copy of a parsed ") + e.name + " differs");
  if (!identical(syntax::print(*copy), tokens)) {
    fuzz::finding(std::string("a copy of a parsed ") + e.name + " prints differently");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto tokens = fuzz::lex_marked(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tokens) return 0;
  for (const Entry& e : kEntries) check_entry(e, *tokens);
  // The attribute's argument parser reads the same text as an argument list.
  try {
    attr::parse_args(*tokens);
  } catch (const host::Error&) {
  } catch (const std::exception& ex) {
    fuzz::finding("parse_args failed with something other than an input error", ex.what());
  }
  return 0;
}
