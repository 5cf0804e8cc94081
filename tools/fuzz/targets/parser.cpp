// The parser on source text (`«`/`»` mark invisible groups): every entry point that parses
// the whole input must print it back to exactly the same tokens with the same spans, and a
// deep copy of the tree must equal the original and print the same. A parser that fails
// must record an error of the input, and throw nothing.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "attr/args.h"
#include "finding.h"
#include "host/internal.h"
#include "identical.h"
#include "marked_source.h"
#include "syntax/parse.h"
#include "testing/parse_file.h"
#include "testing/syntax_entries.h"
#include "testing/to_source.h"

namespace {

using namespace vesk;

using ParseFn = syntax::Node* (*)(syntax::ParseStream&);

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

void check_entry(host::Arena& arena, const Entry& e, host::TokenStream tokens) {
  const std::string name = std::string("parse_") + e.name;
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
  const syntax::Node* node = nullptr;
  bool whole = false;
  try {
    node = e.parse(s);
    whole = node && !ctx.error && s.check_empty();
  } catch (const std::exception& ex) {
    fuzz::finding(name + " failed with an exception", ex.what());
  }
  if (!whole) {
    // The input does not parse as this: fine, but the failure must say why.
    if (!ctx.error) fuzz::finding(name + " failed without an error");
    return;
  }
  const host::TokenStream printed = syntax::print(*node);
  if (!fuzz::identical(printed, tokens)) {
    fuzz::finding(name + " does not print back the same tokens and spans", host::to_source(printed));
  }
  const syntax::Node* copy = syntax::clone(*node);
  if (!syntax::equal(*copy, *node)) fuzz::finding(std::string("a copy of a parsed ") + e.name + " differs");
  if (!fuzz::identical(syntax::print(*copy), tokens)) {
    fuzz::finding(std::string("a copy of a parsed ") + e.name + " prints differently");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto source = fuzz::lex_marked(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!source) return 0;
  host::Arena arena;
  for (const Entry& e : kEntries) check_entry(arena, e, source->tokens);
  // The attribute's argument parser reads the same text as an argument list.
  try {
    attr::parse_args(arena, source->tokens);
  } catch (const host::InternalError& ex) {
    // A failure without its error is one (host::Result).
    fuzz::finding("parse_args failed with an internal error", host::str(ex.message));
  } catch (const std::exception& ex) {
    fuzz::finding("parse_args failed with an exception", ex.what());
  }
  return 0;
}
