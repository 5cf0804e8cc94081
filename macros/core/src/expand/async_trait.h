// Functions already rewritten for `async` methods in traits: a synchronous function whose
// body hands back a (boxed, pinned) async block or `Box::pin` of a call to an inner
// `async fn`. Detection finds the user's future; rewriting instruments it in place and
// leaves the outer function otherwise unchanged.
#pragma once

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/node.h"

namespace vesk::attr {
struct InstrumentArgs;
}

namespace vesk::expand {

// Where the user's future is.
struct FutureKind {
  enum class Tag { InnerAsyncFn, AsyncBlock };
  Tag tag = Tag::AsyncBlock;
  // InnerAsyncFn: the `async fn` ItemFn declared among the outer body's statements.
  const syntax::Node* inner_fn = nullptr;
  // AsyncBlock: the ExprAsync node, and whether it was the first argument of `Box::pin`.
  const syntax::Node* async_block = nullptr;
  bool boxed_pin = false;
};

// A recognised async-trait shape. Borrows from the examined function item, which must
// outlive it.
struct AsyncInfo {
  const syntax::Node* target_statement = nullptr;  // the outer body's statement to replace
  FutureKind future_kind;
  syntax::Node* self_param_type = nullptr;  // TypePath of the inner fn's `_self`, one `&` removed
  const syntax::Node* outer_fn = nullptr;

  // Examines a completely parsed ItemFn; false when its body has no recognised shape.
  static bool from_fn(host::Arena& arena, const syntax::Node& item_fn, AsyncInfo& out);

  // The outer function with the target statement replaced by its instrumented form. The
  // span is named `instrumented_name` (the outer function's printed name).
  host::TokenStream gen_async(host::Arena& arena, attr::InstrumentArgs args,
                              host::Str instrumented_name) const;
};

}  // namespace vesk::expand
