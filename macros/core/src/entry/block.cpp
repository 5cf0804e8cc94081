#include "entry/block.h"

#include "entry/entry_parts.h"
#include "entry/limits.h"
#include "expand/params.h"
#include "host/str_map.h"
#include "host/internal.h"
#include "model/item_block.h"
#include "quote/quote.h"
#include "syntax/ast.h"
#include "syntax/parse_stream.h"

namespace vesk::entry {

namespace ast = syntax::ast;

using host::Arena;
using host::Span;
using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;
using model::ItemBlock;
using model::MaybeItemFn;

namespace {

// The path's segments joined by `::`, a leading `::` left out; raw or not alike.
host::Str path_text(Arena& arena, ast::Path path) {
  host::Text text(arena);
  bool first = true;
  for (const ast::PathSegment segment : path.segments()) {
    if (!first) text << "::";
    first = false;
    if (const TokenTree* name = segment.name()) text << name->text;
  }
  return text.str();
}

// The attributes of a function that the block acts on. A function's own attribute is
// recognised by the names under which the user reaches this macro: `word` alone (imported),
// `vesk::word`, and `path::word` for the block's `crate = path`.
class Recogniser {
 public:
  Recogniser(Arena& arena, const attr::InstrumentArgs* args) : arena_(arena) {
    if (args && args->crate_path) crate_ = path_text(arena, ast::Path::cast(args->crate_path));
  }

  bool names(ast::Attribute attr, host::Str word) const {
    return names(path_text(arena_, attr.path()), word);
  }

  bool names(host::Str text, host::Str word) const {
    if (text == word) return true;
    const size_t n = text.size(), w = word.size();
    if (n < w + 2 || text.sub(n - w) != word || text.sub(n - w - 2, 2) != "::") return false;
    const host::Str prefix = text.sub(0, n - w - 2);
    return prefix == "vesk" || (!crate_.empty() && prefix == crate_);
  }

 private:
  Arena& arena_;
  host::Str crate_;
};

struct Marks {
  ast::Attribute own;   // the first `#[instrument(...)]`
  ast::Attribute skip;  // the first `#[skip_instrument]`
};

Marks find_marks(const MaybeItemFn& f, const Recogniser& recognise) {
  Marks marks;
  for (const ast::Attribute attr : f.outer_attributes) {
    // `#[instrument = ...]` is not this macro's form: the compiler refuses it as written.
    const TokenTree* after = attr.after_path();
    if (!marks.own && (!after || after->is_group()) && recognise.names(attr, "instrument")) {
      marks.own = attr;
    } else if (!marks.skip && recognise.names(attr, "skip_instrument")) {
      marks.skip = attr;
    }
  }
  return marks;
}

// `#[cfg_attr(predicate, a, b)]` taken apart: the predicate's tokens and each attribute's.
struct CfgAttr {
  TokenStream predicate;
  host::Vec<TokenStream> attributes;
};

bool read_cfg_attr(Arena& arena, TokenStream meta, CfgAttr& out) {
  if (meta.size() != 2 || !meta[0].is_ident("cfg_attr") ||
      !meta[1].is_group(host::Delimiter::Parenthesis)) {
    return false;
  }
  const TokenStream list = meta[1].stream;
  out.attributes = host::Vec<TokenStream>(arena);
  bool first = true;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && !list[i].is_punct(',')) continue;
    const TokenStream part = list.sub(start, i - start);
    if (first) {
      out.predicate = part;
    } else if (!part.empty()) {
      out.attributes.push_back(part);
    }
    first = false;
    start = i + 1;
  }
  return !out.predicate.empty() && !first;
}

// The path at the start of an attribute's tokens, written as `path_text` writes one.
host::Str meta_path_text(Arena& arena, TokenStream meta) {
  host::Text text(arena);
  size_t i = 0;
  if (meta.size() > 1 && meta[0].is_punct(':') && meta[1].is_punct(':')) i = 2;
  bool first = true;
  while (i < meta.size() && meta[i].is_ident()) {
    if (!first) text << "::";
    first = false;
    text << meta[i].text;
    if (i + 2 < meta.size() && meta[i + 1].is_punct(':') && meta[i + 2].is_punct(':')) {
      i += 3;
    } else {
      break;
    }
  }
  return text.str();
}

// Each `cfg_attr` that holds a function's own attribute or marker splits the function in
// two, one under `cfg(predicate)` and one under `cfg(not(predicate))`: this many splits at
// most (and so many `cfg_attr` levels looked into) keep the copies few.
constexpr int kMaxConditionalMarks = 4;

// How many `cfg_attr` levels the attribute's tokens `meta` hold a function's own attribute
// or marker under, on the deepest way to one (0 when `meta` is one); -1 for none, also for
// one deeper than the bound, which is not looked for.
int mark_levels(Arena& arena, TokenStream meta, const Recogniser& recognise, int depth) {
  // A macro's `$m:meta`, in invisible groups.
  if (meta.size() == 1 && meta[0].is_group(host::Delimiter::None)) {
    meta = host::innermost_group(meta[0]).stream;
  }
  CfgAttr cfg;
  if (read_cfg_attr(arena, meta, cfg)) {
    if (depth >= kMaxConditionalMarks) return -1;
    int levels = -1;
    for (const TokenStream a : cfg.attributes) {
      const int inner = mark_levels(arena, a, recognise, depth + 1);
      if (inner >= 0 && inner + 1 > levels) levels = inner + 1;
    }
    return levels;
  }
  const host::Str path = meta_path_text(arena, meta);
  const bool mark = recognise.names(path, "instrument") || recognise.names(path, "skip_instrument");
  return mark ? 0 : -1;
}

// The `cfg_attr` levels of a function's outer attribute `attr` that hold its own attribute
// or marker (0 for none), which the block can act on only once it is known whether they
// apply.
int conditional_levels(Arena& arena, ast::Attribute attr, const Recogniser& recognise) {
  const TokenTree* pound = attr.pound();
  if (!pound || !pound[1].is_group(host::Delimiter::Bracket)) return 0;
  const TokenStream meta = pound[1].stream;
  if (meta.empty() || !meta[0].is_ident("cfg_attr")) return 0;
  const int levels = mark_levels(arena, meta, recognise, 0);
  return levels > 0 ? levels : 0;
}

// The first such attribute of the function, and how many splits all of them make at most.
struct ConditionalMarks {
  ast::Attribute first;
  int splits = 0;
};

ConditionalMarks conditional_marks(Arena& arena, const MaybeItemFn& f,
                                   const Recogniser& recognise) {
  ConditionalMarks marks;
  for (const ast::Attribute attr : f.outer_attributes) {
    const int levels = conditional_levels(arena, attr, recognise);
    if (levels == 0) continue;
    if (!marks.first) marks.first = attr;
    marks.splits += levels;
  }
  return marks;
}

// The member's tokens with the attribute `attr`, which is among its outer ones, replaced by
// `with`.
TokenStream replaced(Arena& arena, TokenStream tokens, ast::Attribute attr, TokenStream with) {
  const TokenTree* pound = attr.pound();
  if (!pound || pound < tokens.begin() || pound + 2 > tokens.end()) {
    host::internal_error("block: an attribute outside its function's tokens");
  }
  const size_t at = static_cast<size_t>(pound - tokens.begin());
  TokenBuilder out(arena);
  out.append(tokens.sub(0, at));
  out.append(with);
  out.append(tokens.sub(at + 2));
  return out.stream();
}

// The member's tokens without the attribute `attr`, which is among its outer ones.
TokenStream without(Arena& arena, TokenStream tokens, ast::Attribute attr) {
  return replaced(arena, tokens, attr, TokenStream());
}

MaybeItemFn without(Arena& arena, const MaybeItemFn& f, ast::Attribute attr) {
  MaybeItemFn copy = f;
  copy.outer_attributes = host::Vec<ast::Attribute>(arena);
  for (const ast::Attribute a : f.outer_attributes) {
    if (a.node() != attr.node()) copy.outer_attributes.push_back(a);
  }
  return copy;
}

// The mark in the body of a function that the block instrumented with its own arguments
// and that has an attribute the block does not know (see `is_instrumented_by_block`); the
// host's `skip_instrument` looks for it too (macros/src/lib.rs).
constexpr host::Str kBlockMark = "__VESK_INSTRUMENTED_BY_ITS_BLOCK";

// The compiler's attributes, which write no code: a function with only these needs no mark.
bool is_inert(Arena& arena, ast::Attribute attr) {
  static constexpr host::Str kInert[] = {
      "doc",    "inline",         "cold",            "must_use",     "deprecated",
      "allow",  "warn",           "deny",            "forbid",       "expect",
      "cfg",    "track_caller",   "no_mangle",       "export_name",  "link_section",
      "unsafe", "target_feature", "instruction_set", "optimize",     "coverage",
  };
  const host::Str text = path_text(arena, attr.path());
  for (const host::Str inert : kInert) {
    if (text == inert) return true;
  }
  static constexpr host::Str kTools[] = {"rustfmt::", "clippy::", "diagnostic::"};
  for (const host::Str tool : kTools) {
    if (text.size() > tool.size() && text.sub(0, tool.size()) == tool) return true;
  }
  return false;
}

// `out`, a function as the block instrumented it, with the mark first in its body when one
// of `f`'s attributes may be this macro under another name.
TokenStream marked(Arena& arena, const MaybeItemFn& f, TokenStream out) {
  bool unknown = false;
  for (const ast::Attribute attr : f.outer_attributes) unknown = unknown || !is_inert(arena, attr);
  if (!unknown || out.empty() || !out.back().is_group(host::Delimiter::Brace)) return out;
  const TokenTree& body = out.back();
  TokenBuilder marked_body(arena);
  marked_body.append(quote::quote<"const $mark: () = ();">(
      arena, Span::call_site(),
      quote::fill<"mark">(host::one(arena, TokenTree::ident(kBlockMark, Span::call_site())))));
  marked_body.append(body.stream);
  TokenBuilder result(arena);
  result.append(out.sub(0, out.size() - 1));
  result.push(TokenTree::group(host::Delimiter::Brace, marked_body.stream(), body.delim_span()));
  return result.stream();
}

host::Str qualified_name(Arena& arena, host::Str owner, const MaybeItemFn& f) {
  host::Text text(arena);
  text << owner << "::" << f.name(arena);
  return text.str();
}


class BlockRewriter {
 public:
  BlockRewriter(Arena& arena, const attr::InstrumentArgs* args, const ItemBlock& block)
      : arena_(arena), args_(args), block_(block), recognise_(arena, args) {}

  TokenStream member(const ItemBlock::Member& m) const { return member(m, 0); }

 private:
  TokenStream member(const ItemBlock::Member& m, int splits) const {
    if (!m.is_function) return m.tokens;
    const MaybeItemFn& f = m.function;
    const ConditionalMarks conditional = conditional_marks(arena_, f, recognise_);
    if (conditional.first) {
      if (splits + conditional.splits > kMaxConditionalMarks) {
        TokenBuilder out(arena_);
        out.append(error_at(conditional.first,
                            "too many `cfg_attr` levels with `instrument` or "
                            "`skip_instrument` on one function of an instrumented block"));
        out.append(m.tokens);
        return out.stream();
      }
      return split(m, conditional.first, splits);
    }
    const Marks marks = find_marks(f, recognise_);
    if (marks.skip) {
      TokenBuilder out(arena_);
      if (marks.own) {
        out.append(error_at(marks.skip,
                            "`#[skip_instrument]` on a function with an `#[instrument]` of its "
                            "own: keep one of them"));
      } else if (const TokenTree* after = marks.skip.after_path()) {
        out.append(host::Error(arena_, "`#[skip_instrument]` takes no arguments", after->span)
                       .to_compile_error(arena_));
      }
      out.append(without(arena_, m.tokens, marks.skip));
      return out.stream();
    }
    if (marks.own) return own(m, marks.own);
    if (!args_ || f.is_const()) return m.tokens;
    attr::InstrumentArgs args = args_->copy(arena_);
    // Reported once, before the block (see `instrument_block`).
    args.input_warnings = host::Vec<host::Error>();
    args.warning_hints = host::Vec<host::Str>();
    args.unreported_warnings = 0;
    args.qualified_name = qualified_name(arena_, block_.owner, f);
    args.skips_for_others = true;
    return marked(arena_, f, instrument_read_function(arena_, args, m.tokens, f));
  }

  // A function with `#[cfg_attr(p, .., instrument(..), ..)]`: whether its own attribute
  // applies is known only after the block's expansion, so it comes back twice, as
  // `#[cfg(p)]` with the attributes that `cfg_attr` holds and as `#[cfg(not(p))]` without
  // them, each rewritten as it says; the compiler keeps one.
  TokenStream split(const ItemBlock::Member& m, ast::Attribute cond, int splits) const {
    const TokenTree* pound = cond.pound();
    CfgAttr cfg;
    read_cfg_attr(arena_, pound[1].stream, cfg);
    const Span span = pound[1].stream[0].span;
    TokenBuilder applies(arena_);
    applies.append(quote::quote<"#[cfg($p)]">(arena_, span, quote::fill<"p">(cfg.predicate)));
    for (const TokenStream a : cfg.attributes) {
      applies.push(pound[0]);
      applies.push(TokenTree::group(host::Delimiter::Bracket, a, pound[1].delim_span()));
    }
    const TokenStream not_applies =
        quote::quote<"#[cfg(not($p))]">(arena_, span, quote::fill<"p">(cfg.predicate));
    TokenBuilder out(arena_);
    const TokenStream branches[] = {applies.stream(), not_applies};
    for (const TokenStream with : branches) {
      ItemBlock::Member copy;
      copy.tokens = replaced(arena_, m.tokens, cond, with);
      syntax::ParseContext ctx(arena_);
      syntax::ParseStream s(copy.tokens, m.function.brace_span.close, ctx);
      copy.is_function = MaybeItemFn::parse(s, copy.function) && s.is_empty();
      if (!copy.is_function) host::internal_error("block: a function split by cfg_attr");
      out.append(member(copy, splits + 1));
    }
    return out.stream();
  }

  // A function with an attribute of its own: as that attribute would make it, with the
  // qualified name.
  TokenStream own(const ItemBlock::Member& m, ast::Attribute attr) const {
    const TokenStream tokens = without(arena_, m.tokens, attr);
    const TokenTree* group = attr.after_path();
    const TokenStream arg_tokens = group ? group->stream : TokenStream();
    const Span end = group ? group->close : attr.span();
    host::Result<attr::InstrumentArgs> parsed = attr::parse_args(arena_, arg_tokens, end);
    if (!parsed) {
      return syntax::is_nesting_refusal(parsed.error())
                 ? refusal_with_item(arena_, parsed.error(), tokens)
                 : parsed.error().to_compile_error(arena_);
    }
    parsed->qualified_name = qualified_name(arena_, block_.owner, m.function);
    return instrument_read_function(arena_, *parsed, tokens,
                                    without(arena_, m.function, attr));
  }

  // An error from the attribute's `#` to its closing bracket.
  TokenStream error_at(ast::Attribute attr, host::Str message) const {
    const TokenTree* pound = attr.pound();
    return host::Error(arena_, message, pound->span, pound[1].span).to_compile_error(arena_);
  }

  Arena& arena_;
  const attr::InstrumentArgs* args_;
  const ItemBlock& block_;
  Recogniser recognise_;
};

// Token trees, groups counted with their contents: what a copy of the arguments costs.
size_t count_trees(TokenStream tokens) {
  size_t n = tokens.size();
  for (const TokenTree& t : tokens) {
    if (t.is_group()) n += count_trees(t.stream);
  }
  return n;
}

// The functions that the block may instrument, a function split by `cfg_attr` counted as
// the most copies it may make.
size_t instrumented_functions(Arena& arena, const attr::InstrumentArgs* args,
                              const ItemBlock& block) {
  const Recogniser recognise(arena, args);
  size_t n = 0;
  for (const ItemBlock::Member& m : block.members) {
    if (!m.is_function) continue;
    const int splits = conditional_marks(arena, m.function, recognise).splits;
    n += splits > 0 && splits <= kMaxConditionalMarks ? size_t{1} << splits : 1;
  }
  return n;
}

// Each instrumented function's expansion holds the block's arguments and some more: the
// whole is bounded as the input is (entry/limits.h).
host::Error block_limit_error(Arena& arena, size_t arg_trees, size_t functions) {
  if (functions <= kMaxBlockExpansion / (arg_trees + kBlockTreesPerFunction)) return host::Error();
  host::Text message(arena);
  message << "too much to expand for `#[instrument]` on this block: ";
  message.number(functions) << " functions to instrument, each with a copy of the arguments, "
                               "would make more than ";
  message.number(kMaxBlockExpansion) << " token trees; put the attribute on the functions";
  return host::Error(arena, message.str(), Span::call_site());
}

// The block's `skip` names that no function of the block has as a parameter: a `skip`
// that skips nothing is a mistake (a misspelt name would let the value it meant be
// recorded), as it is on a function. Every function with a body counts, instrumented or
// not; a block that holds a macro call or a member that does not read is not judged.
TokenStream skips_of_nothing(Arena& arena, const attr::InstrumentArgs& args,
                             const ItemBlock& block) {
  if (args.skips.empty() || !block.unread.empty()) return {};
  host::StrMap names(arena);
  for (const ItemBlock::Member& m : block.members) {
    if (m.is_macro) return {};
    if (!m.is_function) continue;
    for (const expand::ParamBinding& b :
         expand::param_bindings(arena, m.function.signature.params(), ast::TypePath())) {
      names.insert(b.user_name.text, 0);
    }
  }
  TokenBuilder out(arena);
  for (const TokenTree* skip : args.skips) {
    if (names.contains(skip->text)) continue;
    out.append(host::Error(arena, "attempting to skip a parameter that no function of this "
                                  "block has",
                           skip->span)
                   .to_compile_error(arena));
  }
  return out.stream();
}

}  // namespace

bool is_instrumented_by_block(TokenStream item) {
  if (item.empty() || !item.back().is_group(host::Delimiter::Brace)) return false;
  const TokenStream body = item.back().stream;
  return body.size() > 1 && body[0].is_ident("const") && body[1].is_ident(kBlockMark);
}

TokenStream instrumented_by_block_error(Arena& arena, TokenStream item) {
  TokenBuilder out(arena);
  out.append(host::Error(arena,
                         "this function is instrumented by its block already: to give it "
                         "arguments of its own, write its attribute as the block knows it, "
                         "`instrument`, `vesk::instrument` or `::vesk::instrument` "
                         "(`path::instrument` with the block's `crate = path`)",
                         Span::call_site())
                 .to_compile_error(arena));
  out.append(item);
  return out.stream();
}

host::Opt<TokenStream> instrument_block(Arena& arena, const attr::InstrumentArgs* args,
                                        const host::Error& args_error, TokenStream arg_tokens,
                                        TokenStream item) {
  if (args_error && syntax::is_nesting_refusal(args_error)) {
    return refusal_with_item(arena, args_error, item);
  }
  syntax::ParseContext ctx(arena);
  ItemBlock block;
  if (!ItemBlock::read(ctx, item, block)) {
    // A trait alias is no block: it keeps the error of an item that is not a function.
    if (!ctx.error) return {};
    if (syntax::is_nesting_refusal(ctx.error)) return refusal_with_item(arena, ctx.error, item);
    // A head that does not read is left to the compiler, which reports it as written.
    TokenBuilder out(arena);
    if (args_error) out.append(args_error.to_compile_error(arena));
    out.append(item);
    return out.stream();
  }
  if (block.unread_error && syntax::is_nesting_refusal(block.unread_error)) {
    return refusal_with_item(arena, block.unread_error, item);
  }
  if (const host::Error e =
          block_limit_error(arena, count_trees(arg_tokens), instrumented_functions(arena, args, block))) {
    return refusal_with_item(arena, e, item);
  }

  TokenBuilder out(arena);
  if (args_error) out.append(args_error.to_compile_error(arena));
  if (args) out.append(skips_of_nothing(arena, *args, block));
  if (args && !args->input_warnings.empty()) {
    out.append(quote::quote<"const _: () = $warnings;">(
        arena, Span::call_site(), quote::fill<"warnings">(args->warnings(arena))));
  }
  const BlockRewriter rewriter(arena, args, block);
  TokenBuilder body(arena);
  body.append(block.inner_attributes);
  for (const ItemBlock::Member& m : block.members) body.append(rewriter.member(m));
  body.append(block.unread);
  out.append(block.head);
  out.push(TokenTree::group(host::Delimiter::Brace, body.stream(), block.body->delim_span()));
  return out.stream();
}

}  // namespace vesk::entry
