// The one shape in which a function item reaches function rewriting, however it was read:
// attributes split into outer and inner ones, visibility, signature, the spans of the
// body's braces and the body's contents as raw tokens that are never parsed.
#pragma once

#include <optional>
#include <vector>

#include "host/token.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::lib {

struct MaybeItemFnView;

struct MaybeItemFn {
  std::vector<syntax::NodePtr> outer_attributes;  // `#[...]`, doc comments included
  std::vector<syntax::NodePtr> inner_attributes;  // `#![...]`
  syntax::NodePtr visibility;                     // a Visibility node, maybe without children
  syntax::NodePtr signature;                      // a Signature node, through the where clause
  host::DelimSpan brace_span;                     // the body's braces
  host::TokenStream body;                         // the tokens between the braces
  // Read leniently: the body's brace group as the compiler gave it, which rewriting hands
  // back as it is (see gen_function). Converted from a parsed item: none.
  std::optional<host::TokenTree> original_body;

  // The lenient reading: attributes, visibility, signature, inner attributes written before
  // the brace group, then the brace group's contents taken unparsed. Throws host::Error
  // (the parser's own) and leaves the stream after the brace group; the caller checks
  // that nothing follows.
  static MaybeItemFn parse(syntax::ParseStream& s);

  // Takes a completely parsed ItemFn apart: inner attributes come out of the body, and the
  // parsed statements are printed back into `body` with their spans, regrouped for the
  // compiler (syntax::print_regrouped).
  static MaybeItemFn from_item_fn(syntax::NodePtr item);

  MaybeItemFnView as_ref() const;
};

// Borrowed references to the parts of a MaybeItemFn; must not outlive it.
struct MaybeItemFnView {
  const std::vector<syntax::NodePtr>& outer_attributes;
  const std::vector<syntax::NodePtr>& inner_attributes;
  const syntax::Node& visibility;
  const syntax::Node& signature;
  const host::DelimSpan& brace_span;
  const host::TokenStream& body;
  const std::optional<host::TokenTree>& original_body;
};

}  // namespace vesk::lib
