#include "expand_mode.h"

#include <exception>
#include <optional>
#include <string>

#include "call_macro.h"
#include "fn_items.h"
#include "host/error.h"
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
  explicit Expander(std::vector<ExpandNote>& notes) : notes_(notes) {}

  TokenStream expand(const TokenStream& s, int depth) {
    if (depth > kMaxExpansionDepth) {
      notes_.push_back({"macro output nested too deeply; left unexpanded", span_of(s)});
      return s;
    }
    syntax::NodePtr file;
    try {
      syntax::ParseContext ctx;
      syntax::ParseStream ps(s, host::Span::call_site(), ctx);
      file = syntax::parse_file(ps);
      ps.check_empty();
    } catch (const host::Error& e) {
      note(depth, "does not parse (" + e.message() + ")", e.span());
      return expand_tokens(s, depth);
    } catch (const std::exception& e) {
      note(depth, std::string("parser failure (") + e.what() + ")", span_of(s));
      return expand_tokens(s, depth);
    }
    for_each_fn(*file, [&](Child& c) { return !expand_fn(c, depth); });
    return syntax::print(*file);
  }

 private:
  // Only the file itself gets a note: macro output that the parser does not take is
  // searched at the token level without one.
  void note(int depth, const std::string& what, host::Span at) {
    if (depth == 0) notes_.push_back({what + "; looking for instrument attributes in the tokens", at});
  }

  static host::Span span_of(const TokenStream& s) {
    return s.empty() ? host::Span::call_site() : s[0].span;
  }

  // Expands the function in `c` when it carries the attribute; returns whether it did.
  bool expand_fn(Child& c, int depth) {
    Node& fn = *c.node;
    for (size_t i = 0; i < fn.children.size(); ++i) {
      const Child& a = fn.children[i];
      if (a.role != Role::Attr || !a.node) continue;
      const TokenStream attr = syntax::print(*a.node);
      if (attr.size() != 2) continue;
      std::optional<TokenStream> args = instrument_args(attr[0], attr[1]);
      if (!args) continue;
      fn.children.erase(fn.children.begin() + static_cast<std::ptrdiff_t>(i));
      const TokenStream out = expand(call_instrument(*args, syntax::print(fn)), depth + 1);
      // The function's place now holds the output's tokens.
      auto holder = syntax::make_node(syntax::Kind::ItemMacro);
      for (const TokenTree& t : out) holder->add(Role::Tokens, t);
      c.node = std::move(holder);
      return true;
    }
    return false;
  }

  // The token-level search, for streams the parser does not accept.
  TokenStream expand_tokens(const TokenStream& s, int depth) {
    TokenStream out;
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
        out.push(std::move(g));
      } else {
        out.push(t);
      }
      ++i;
    }
    return out;
  }

  static bool is_outer_attr(const TokenStream& s, size_t i) {
    return i + 1 < s.size() && s[i].is_punct('#') && s[i].spacing == host::Spacing::Alone &&
           s[i + 1].is_group(Delimiter::Bracket);
  }
  // `name!(...)`, `macro_rules! name { ... }`: the compiler does not look inside.
  static bool is_macro_body(const TokenStream& s, size_t i) {
    if (i >= 1 && s[i - 1].is_punct('!')) return true;
    return i >= 2 && s[i - 1].is_ident() && s[i - 2].is_punct('!');
  }
  static bool is_attr_body(const TokenStream& s, size_t i) {
    return i >= 1 && s[i].is_group(Delimiter::Bracket) && s[i - 1].is_punct('#');
  }

  // A run of outer attributes at `i`. When one of them is the instrument attribute and an
  // item containing `fn` follows up to its body, the whole item is replaced by the
  // expansion; otherwise the attributes are copied. Returns where scanning goes on.
  size_t attributed_item(const TokenStream& s, size_t i, int depth, TokenStream& out) {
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
        if (s[end].is_ident("fn")) has_fn = true;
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
    TokenStream item;
    for (size_t k = i; k < end; ++k) {
      if (k == *found || k == *found + 1) continue;
      item.push(s[k]);
    }
    out.append(expand(call_instrument(*args, item), depth + 1));
    return end;
  }

  std::vector<ExpandNote>& notes_;
};

}  // namespace

TokenStream expand_instrumented(const TokenStream& file, std::vector<ExpandNote>& notes) {
  return Expander(notes).expand(file, 0);
}

}  // namespace vesk::tools
