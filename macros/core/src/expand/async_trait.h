// Functions already rewritten for `async` methods in traits: a synchronous function whose
// body hands back a (boxed, pinned) async block or `Box::pin` of a call to an inner
// `async fn`. Detection finds the user's future; rewriting instruments it in place and
// leaves the outer function otherwise unchanged.
#pragma once

#include "host/arena.h"
#include "host/opt.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/ast.h"

namespace vesk::attr {
struct InstrumentArgs;
}

namespace vesk::expand {

// Where the user's future is.
struct FutureKind {
  enum class Tag { InnerAsyncFn, AsyncBlock };
  Tag tag = Tag::AsyncBlock;
  // InnerAsyncFn: the `async fn` declared among the outer body's statements.
  syntax::ast::ItemFn inner_fn;
  // AsyncBlock: the async block, and whether it was the first argument of `Box::pin`.
  syntax::ast::ExprAsync async_block;
  bool boxed_pin = false;
};

// A recognised async-trait shape. Borrows from the examined function item, which must
// outlive it.
struct AsyncInfo {
  syntax::ast::Stmt target_statement;  // the outer body's statement to replace
  FutureKind future_kind;
  // A copy of the type of the inner fn's `_self`, one `&` removed; empty when there is none.
  syntax::ast::TypePath self_param_type;
  syntax::ast::ItemFn outer_fn;

  // Examines a completely parsed function item: the shape its body has, nothing when it has
  // none of those recognised.
  static host::Opt<AsyncInfo> from_fn(host::Arena& arena, syntax::ast::ItemFn item_fn);

  // The outer function with the target statement replaced by its instrumented form. The
  // statement is found by identity, not equality: an equal statement before it is another
  // future. The span is named `instrumented_name` (the outer function's printed name).
  host::TokenStream gen_async(host::Arena& arena, attr::InstrumentArgs args,
                              host::Str instrumented_name) const;
};

}  // namespace vesk::expand
