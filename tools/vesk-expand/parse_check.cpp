#include "parse_check.h"

#include <exception>
#include <optional>
#include <utility>

#include "fn_items.h"
#include "host/error.h"
#include "testing/syntax_entries.h"
#include "testing/to_source.h"
#include "source_file.h"
#include "syntax/parse.h"
#include "testing/lexer.h"
#include "testing/parse_file.h"

namespace vesk::tools {
namespace {

using host::Span;
using host::TokenStream;
using host::TokenTree;

// The first tree (in pre-order) where `a` and `b` differ in tokens or spans; nullopt when
// they are identical. The span returned is `a`'s, or `b`'s when `a` ran out.
std::optional<Span> first_difference(TokenStream a, TokenStream b) {
  // An explicit stack of stream pairs and positions: no recursion on nesting.
  struct Frame {
    TokenStream a;
    TokenStream b;
    size_t i;
  };
  std::vector<Frame> stack{{a, b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const size_t i = f.i++;
    const bool a_end = i >= f.a.size(), b_end = i >= f.b.size();
    if (a_end && b_end) {
      stack.pop_back();
      continue;
    }
    if (a_end) return f.b[i].span;
    const TokenTree& x = f.a[i];
    if (b_end) return x.span;
    const TokenTree& y = f.b[i];
    if (x.kind != y.kind || !(x.span == y.span)) return x.span;
    if (!x.is_group()) {
      if (!host::same_tokens(x, y)) return x.span;
      continue;
    }
    if (x.delimiter != y.delimiter || !(x.open == y.open)) return x.span;
    if (!(x.close == y.close)) return x.close;
    stack.push_back({x.stream, y.stream, 0});  // `f` is not used past this point
  }
  return std::nullopt;
}

class Checker {
 public:
  Checker(std::ostream& out) : out_(out) {}

  void file(const std::string& path) {
    ++totals.files;
    std::string text;
    if (!read_source(path, text)) return fail(path, {}, "cannot read the file");
    host::LexedSource src;
    try {
      src = host::lex(text);
    } catch (const host::LexError& e) {
      return fail(path, e.at, e.message);
    }
    syntax::ParseContext ctx(*src.arena);
    syntax::ParseStream s(src.tokens, Span::call_site(), ctx);
    syntax::Node* tree = syntax::parse_file(s);
    if (!tree || !s.check_empty()) {
      return fail(path, src.location(ctx.error.span()), host::str(ctx.error.message()));
    }
    for_each_fn(*tree, [&](syntax::Child& c) {
      function(path, src, *c.node);
      return true;
    });
  }

  ParseCheckTotals totals;

 private:
  // The complete function-item parse over the function's own tokens, as a whole stream.
  void function(const std::string& path, const host::LexedSource& src, const syntax::Node& fn) {
    ++totals.functions;
    const TokenStream tokens = syntax::print(fn);
    const Span fallback = fn.first_span();
    host::Arena arena;
    syntax::ParseContext ctx(arena);
    syntax::ParseStream s(tokens, Span::call_site(), ctx);
    syntax::Node* again = syntax::parse_item_fn(s);
    if (!again || !s.check_empty()) {
      // An end-of-input error carries the call site; the function's start locates it.
      const Span at = ctx.error.span().id ? ctx.error.span() : fn.last_span();
      fail(path, src.location(at), host::str(ctx.error.message()));
      return;
    }
    const TokenStream printed = syntax::print(*again);
    if (std::optional<Span> at = first_difference(printed, tokens)) {
      fail(path, src.location(at->id ? *at : fallback),
           "function does not print back to its own tokens");
    }
  }

  void fail(const std::string& path, host::SourceLocation at, const std::string& message) {
    ++totals.failures;
    out_ << path << ':' << at.line << ':' << at.column << ": " << message << '\n';
  }

  std::ostream& out_;
};

}  // namespace

ParseCheckTotals parse_check(const std::vector<std::string>& paths, std::ostream& out) {
  Checker checker(out);
  for (const std::string& p : paths) {
    std::vector<std::string> walk_errors;
    for (const std::string& f : rust_files(p, walk_errors)) checker.file(f);
    for (const std::string& e : walk_errors) {
      ++checker.totals.failures;
      out << e << ":0:0: cannot walk the directory\n";
    }
  }
  const ParseCheckTotals& t = checker.totals;
  out << "parse-check: " << t.files << " files, " << t.functions << " functions, " << t.failures
      << " failures\n";
  return t;
}

}  // namespace vesk::tools
