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
    const host::Str text = path_text(arena_, attr.path());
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

// The member's tokens without the attribute `attr`, which is among its outer ones.
TokenStream without(Arena& arena, TokenStream tokens, ast::Attribute attr) {
  const TokenTree* pound = attr.pound();
  if (!pound || pound < tokens.begin() || pound + 2 > tokens.end()) {
    host::internal_error("block: an attribute outside its function's tokens");
  }
  const size_t at = static_cast<size_t>(pound - tokens.begin());
  TokenBuilder out(arena);
  out.append(tokens.sub(0, at));
  out.append(tokens.sub(at + 2));
  return out.stream();
}

MaybeItemFn without(Arena& arena, const MaybeItemFn& f, ast::Attribute attr) {
  MaybeItemFn copy = f;
  copy.outer_attributes = host::Vec<ast::Attribute>(arena);
  for (const ast::Attribute a : f.outer_attributes) {
    if (a.node() != attr.node()) copy.outer_attributes.push_back(a);
  }
  return copy;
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

  TokenStream member(const ItemBlock::Member& m) const {
    if (!m.is_function) return m.tokens;
    const MaybeItemFn& f = m.function;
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
    return instrument_read_function(arena_, args, m.tokens, f);
  }

 private:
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

size_t instrumented_functions(const ItemBlock& block) {
  size_t n = 0;
  for (const ItemBlock::Member& m : block.members) n += m.is_function ? 1 : 0;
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
          block_limit_error(arena, count_trees(arg_tokens), instrumented_functions(block))) {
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
