// An impl block or a trait definition under the attribute, read so that each function with
// a body inside can be rewritten as a function under the attribute would be, and everything
// else handed back as it was written.
//
// Only what rewriting needs is parsed: the block's head (for the name that qualifies its
// functions' names) and, per member, what the lenient reading of a function reads (the
// body stays raw tokens). Every part keeps the trees it was read from, so printing the
// block back is copying them.
#pragma once

#include "host/arena.h"
#include "host/error.h"
#include "host/str.h"
#include "host/token.h"
#include "host/vec.h"
#include "model/item_fn.h"

namespace vesk::model {

struct ItemBlock {
  // One member of the body, with its trees as written.
  struct Member {
    // The member's trees; for a function that a macro passed in as `$i:item`, those inside
    // its invisible group, which the function is read from and comes back as.
    host::TokenStream tokens;
    size_t trees = 0;  // how many trees of the body it takes
    // A function with a body, read leniently; otherwise (constants, types, macro calls,
    // declarations ending in `;`) nothing is kept but the tokens.
    bool is_function = false;
    MaybeItemFn function;
    // A macro call (or a macro's `$i:item`), which may write functions of its own.
    bool is_macro = false;
  };

  host::TokenStream head;  // the trees before the body
  // What qualifies the names of the block's functions: the path of an impl's self type
  // without generic arguments and without a leading `crate::`, `self::` or `super::`
  // (`Vec` for `impl<T> Vec<T>`, `m::S` for `impl crate::m::S`, a trait impl's as an
  // inherent one's), other self types as written, a trait's name.
  host::Str owner;
  const host::TokenTree* body = nullptr;  // the brace group
  host::TokenStream inner_attributes;     // `#![...]` at the body's start
  host::Vec<Member> members;
  // The trees from the first member on that does not read as an item: handed back as they
  // are, for the compiler to report.
  host::TokenStream unread;
  host::Error unread_error;  // why the first of them did not read

  // Reads `item`; false when its head is not that of an impl block or a trait definition
  // (then `ctx.error` says why, unless the item is a trait alias). Members are read each
  // on its own, so the time is linear in the number of tokens.
  static bool read(syntax::ParseContext& ctx, host::TokenStream item, ItemBlock& out);
};

// Whether `item` starts as an impl block or a trait definition does, after its outer
// attributes and visibility: a scan of the first tokens, with no parse.
bool looks_like_item_block(host::TokenStream item);

}  // namespace vesk::model
