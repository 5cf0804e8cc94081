#include "expand_mode.h"

#include <exception>
#include <optional>
#include <string>

#include "call_macro.h"
#include "fn_items.h"
#include "host/error.h"
#include "testing/syntax_entries.h"
#include "testing/to_source.h"
#include "instrument_attr.h"
#include "syntax/parse.h"
#include "testing/parse_file.h"

namespace vesk::tools {
namespace {

using host::Delimiter;
using host::TokenStream;
using host::TokenTree;
using syntax::Child;
using syntax::Node;
using syntax::Role;

// Macro output is expanded again (an instrumented function may hold instrumented inner
// functions); past this depth the output is taken as it is.
constexpr int kMaxExpansionDepth = 256;

class Expander {
 public:
  Expander(host::Arena& arena, std::vector<ExpandNote>& notes) : arena_(arena), notes_(notes) {}

  TokenStream expand(TokenStream s, int depth) {
    if (depth > kMaxExpansionDepth) {
      notes_.push_back({"macro output nested too deeply; left unexpanded", span_of(s)});
      return s;
    }
    syntax::ParseContext ctx(arena_);
    syntax::ParseStream ps(s, host::Span::call_site(), ctx);
    syntax::Node* file = syntax::parse_file(ps);
    if (!file || !ps.check_empty()) {
      note(depth, "does not parse (" + host::str(ctx.error.message()) + ")", ctx.error.span());
      return expand_tokens(s, depth);
    }
    for_each_fn_or_block(*file, [&](Child& c) { return !expand_fn(c, depth); });
    return syntax::print(*file);
  }

 private:
  // Only the file itself gets a note: macro output that the parser does not take is
  // searched at the token level without one.
  void note(int depth, const std::string& what, host::Span at) {
    if (depth == 0) notes_.push_back({what + "; looking for instrument attributes in the tokens", at});
  }

  static host::Span span_of(TokenStream s) {
    return s.empty() ? host::Span::call_site() : s[0].span;
  }

  // Expands the function, impl block or trait in `c` when it carries the attribute; returns
  // whether it did.
  bool expand_fn(Child& c, int depth) {
    Node& fn = *c.node;
    for (size_t i = 0; i < fn.children.size(); ++i) {
      const Child& a = fn.children[i];
      if (a.role != Role::Attr || !a.node) continue;
      const TokenStream attr = syntax::print(*a.node);
      if (attr.size() != 2) continue;
      std::optional<TokenStream> args = instrument_args(attr[0], attr[1]);
      if (!args) continue;
      fn.children.erase(i);
      const TokenStream out =
          expand(call_instrument(arena_, *args, syntax::print(fn)), depth + 1);
      // The function's place now holds the output's tokens.
      syntax::Node* holder = syntax::make_node(arena_, syntax::Kind::ItemMacro);
      for (const TokenTree& t : out) holder->add(Role::Tokens, &t);
      c.node = holder;
      return true;
    }
    return false;
  }

  // The token-level search, for streams the parser does not accept.
  TokenStream expand_tokens(TokenStream s, int depth) {
    host::TokenBuilder out(arena_);
    size_t i = 0;
    while (i < s.size()) {
      if (is_outer_attr(s, i)) {
        i = attributed_item(s, i, depth, out);
        continue;
      }
      const TokenTree& t = s[i];
      if (t.is_group() && !is_macro_body(s, i) && !is_attr_body(s, i)) {
        TokenTree g = t;
        g.stream = expand_tokens(t.stream, depth);
        out.push(g);
      } else {
        out.push(t);
      }
      ++i;
    }
    return out.stream();
  }

  static bool is_outer_attr(TokenStream s, size_t i) {
    return i + 1 < s.size() && s[i].is_punct('#') && s[i].spacing == host::Spacing::Alone &&
           s[i + 1].is_group(Delimiter::Bracket);
  }
  // `name!(...)`, `macro_rules! name { ... }`: the compiler does not look inside.
  static bool is_macro_body(TokenStream s, size_t i) {
    if (i >= 1 && s[i - 1].is_punct('!')) return true;
    return i >= 2 && s[i - 1].is_ident() && s[i - 2].is_punct('!');
  }
  static bool is_attr_body(TokenStream s, size_t i) {
    return i >= 1 && s[i].is_group(Delimiter::Bracket) && s[i - 1].is_punct('#');
  }

  // A run of outer attributes at `i`. When one of them is the instrument attribute and an
  // item containing `fn`, `impl` or `trait` follows up to its body, the whole item is
  // replaced by the expansion; otherwise the attributes are copied. Returns where scanning
  // goes on.
  size_t attributed_item(TokenStream s, size_t i, int depth, host::TokenBuilder& out) {
    size_t j = i;
    std::optional<size_t> found;
    std::optional<TokenStream> args;
    while (is_outer_attr(s, j)) {
      if (!found) {
        args = instrument_args(s[j], s[j + 1]);
        if (args) found = j;
      }
      j += 2;
    }
    size_t end = j;
    bool has_fn = false, has_body = false;
    if (found) {
      for (; end < s.size(); ++end) {
        if (s[end].is_ident("fn") || s[end].is_ident("impl") || s[end].is_ident("trait")) {
          has_fn = true;
        }
        if (s[end].is_punct(';')) break;
        if (s[end].is_group(Delimiter::Brace)) {
          has_body = true;
          ++end;
          break;
        }
      }
    }
    if (!found || !has_fn || !has_body) {
      for (size_t k = i; k < j; ++k) out.push(s[k]);
      return j;
    }
    host::TokenBuilder item(arena_);
    for (size_t k = i; k < end; ++k) {
      if (k == *found || k == *found + 1) continue;
      item.push(s[k]);
    }
    out.append(expand(call_instrument(arena_, *args, item.stream()), depth + 1));
    return end;
  }

  host::Arena& arena_;
  std::vector<ExpandNote>& notes_;
};

}  // namespace

TokenStream expand_instrumented(host::Arena& arena, TokenStream file,
                                std::vector<ExpandNote>& notes) {
  return Expander(arena, notes).expand(file, 0);
}

}  // namespace vesk::tools
