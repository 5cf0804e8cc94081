// The one shape in which a function item reaches function rewriting, however it was read:
// attributes split into outer and inner ones, visibility, signature, the spans of the
// body's braces and the body's contents as raw tokens that are never parsed.
//
// Both ways of reading an item end in the same assembly, and what the entry asks of the
// item (is it a `const fn`, what is its name) is answered here, so that the precise and
// the lenient reading cannot tell different stories about one function. The model stands
// below code generation, which reads it through a `const` reference, and above the syntax
// layer, on which alone it depends.
#pragma once

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "host/vec.h"
#include "syntax/ast.h"
#include "syntax/parse_stream.h"

namespace vesk::model {

struct MaybeItemFn {
  host::Vec<syntax::ast::Attribute> outer_attributes;  // `#[...]`, doc comments included
  host::Vec<syntax::ast::Attribute> inner_attributes;  // `#![...]`
  syntax::ast::Visibility visibility;  // maybe without children (the empty visibility)
  syntax::ast::Signature signature;    // through the where clause
  host::DelimSpan brace_span;          // the body's braces
  host::TokenStream body;              // the tokens between the braces
  // The body's brace group as the compiler gave it, which rewriting may hand back as it is
  // (see gen_function); null when converted from a parsed item whose inner attributes were
  // taken out of the body.
  const host::TokenTree* original_body = nullptr;

  // The lenient reading: attributes, visibility, signature, inner attributes written before
  // the brace group, then the brace group's contents taken unparsed. On failure records
  // the parser's own error and returns false; otherwise leaves the stream after the brace
  // group, and the caller checks that nothing follows.
  static bool parse(syntax::ParseStream& s, MaybeItemFn& out);

  // Takes a completely parsed ItemFn apart: inner attributes come out of the body, and the
  // parsed statements are printed back into `body` with their spans, regrouped for the
  // compiler (syntax::print_regrouped). The item is left as it was.
  static MaybeItemFn from_item_fn(syntax::ast::ItemFn item);

  // `const fn`, which the macro refuses.
  bool is_const() const { return signature.is_const(); }
  // The function's name as printed, `r#` kept for a raw identifier.
  host::Str name(host::Arena& arena) const;
};

}  // namespace vesk::model
