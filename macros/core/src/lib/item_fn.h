// The one shape in which a function item reaches function rewriting, however it was read:
// attributes split into outer and inner ones, visibility, signature, the spans of the
// body's braces and the body's contents as raw tokens that are never parsed.
#pragma once

#include "host/token.h"
#include "host/vec.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::lib {

struct MaybeItemFnView;

struct MaybeItemFn {
  host::Vec<syntax::Node*> outer_attributes;  // `#[...]`, doc comments included
  host::Vec<syntax::Node*> inner_attributes;  // `#![...]`
  syntax::Node* visibility = nullptr;         // a Visibility node, maybe without children
  syntax::Node* signature = nullptr;          // a Signature node, through the where clause
  host::DelimSpan brace_span;                 // the body's braces
  host::TokenStream body;                     // the tokens between the braces
  // Read leniently: the body's brace group as the compiler gave it, which rewriting hands
  // back as it is (see gen_function). Converted from a parsed item: null.
  const host::TokenTree* original_body = nullptr;

  // The lenient reading: attributes, visibility, signature, inner attributes written before
  // the brace group, then the brace group's contents taken unparsed. On failure records
  // the parser's own error and returns false; otherwise leaves the stream after the brace
  // group, and the caller checks that nothing follows.
  static bool parse(syntax::ParseStream& s, MaybeItemFn& out);

  // Takes a completely parsed ItemFn apart: inner attributes come out of the body, and the
  // parsed statements are printed back into `body` with their spans, regrouped for the
  // compiler (syntax::print_regrouped).
  static MaybeItemFn from_item_fn(syntax::Node* item);

  MaybeItemFnView as_ref() const;
};

// Borrowed references to the parts of a MaybeItemFn; must not outlive it.
struct MaybeItemFnView {
  const host::Vec<syntax::Node*>& outer_attributes;
  const host::Vec<syntax::Node*>& inner_attributes;
  const syntax::Node& visibility;
  const syntax::Node& signature;
  const host::DelimSpan& brace_span;
  const host::TokenStream& body;
  const host::TokenTree* original_body;
};

}  // namespace vesk::lib
