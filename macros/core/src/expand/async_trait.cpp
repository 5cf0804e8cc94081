#include "expand/async_trait.h"

#include "attr/args.h"
#include "expand/block.h"
#include "expand/function.h"
#include "expand/function_parts.h"
#include "expand/visitors.h"
#include "host/internal.h"
#include "host/vec.h"
#include "model/item_fn.h"
#include "quote/quote.h"

namespace vesk::expand {

namespace ast = syntax::ast;

using host::Arena;
using host::Str;
using host::TokenBuilder;
using host::TokenStream;

namespace {

// An `async fn` with a body. A declaration without one (`async fn inner();`, which the
// compiler refuses inside a body) holds no future to instrument.
bool is_async_fn_with_body(ast::ItemFn item) { return item.sig().is_async() && item.block(); }

// The path of a call's callee when the callee is a path expression.
ast::Path callee_path(ast::ExprCall call) { return ast::ExprPath::cast(call.func().node()).path(); }

// True for `Box::pin` and any path ending in the segments `Box` and `pin`
// (`std::boxed::Box::pin`). A longer type name such as `MyBox::pin` does not count: the
// rewriting writes `::std::boxed::Box::pin` in place of the callee, which would silently
// replace the user's own type.
bool is_box_pin(Str text) {
  constexpr Str kBoxPin = "Box::pin";
  if (!text.ends_with(kBoxPin)) return false;
  const size_t start = text.size() - kBoxPin.size();
  return start == 0 || (start >= 2 && text.sub(start - 2, 2) == "::");
}

// A copy of the type of the first `_self: T` parameter whose type, one reference removed,
// is a path.
ast::TypePath find_self_param_type(ast::ItemFn inner_fn) {
  for (const ast::Param param : inner_fn.sig().params().params()) {
    const ast::FnArg arg = ast::FnArg::cast(param.node());
    const host::TokenTree* name = ast::PatIdent::cast(arg.pat().node()).name();
    if (!name || name->raw || name->text != "_self") continue;
    ast::Type ty = arg.ty();
    if (const ast::TypeReference ref = ast::TypeReference::cast(ty.node())) ty = ref.referent();
    if (const ast::TypePath path = ast::TypePath::cast(ty.node())) {
      return ast::TypePath::cast(syntax::clone(*path));
    }
  }
  return ast::TypePath();
}

}  // namespace

host::Opt<AsyncInfo> AsyncInfo::from_fn(Arena& arena, ast::ItemFn item_fn) {
  const ast::Signature sig = item_fn.sig();
  if (!sig || sig.is_async()) return {};

  const ast::Nodes<ast::Stmt> stmts = item_fn.block().stmts();
  // The last expression statement; `let`, item, macro and empty statements are passed over.
  ast::StmtExpr last;
  for (const ast::Stmt stmt : stmts) {
    if (const ast::StmtExpr e = ast::StmtExpr::cast(stmt.node())) last = e;
  }
  const ast::Expr expr = last.expr();
  if (!expr) return {};

  AsyncInfo info;
  info.outer_fn = item_fn;
  info.target_statement = ast::Stmt::cast(last.node());
  if (const ast::ExprAsync block = ast::ExprAsync::cast(expr.node())) {
    info.future_kind.async_block = block;
    return info;
  }

  const ast::ExprCall call = ast::ExprCall::cast(expr.node());
  const ast::Path callee = callee_path(call);
  if (!callee || !is_box_pin(path_to_string(arena, callee))) return {};
  const ast::Expr arg = call.args().first();
  if (!arg) return {};
  if (const ast::ExprAsync block = ast::ExprAsync::cast(arg.node())) {
    info.future_kind.async_block = block;
    info.future_kind.boxed_pin = true;
    return info;
  }

  const ast::Path inner_callee = callee_path(ast::ExprCall::cast(arg.node()));
  if (!inner_callee) return {};
  const Str name = path_to_string(arena, inner_callee);
  // The first `async fn` of that name among the statements, wherever it stands.
  for (const ast::Stmt stmt : stmts) {
    const ast::ItemFn inner = ast::ItemFn::cast(ast::StmtItem::cast(stmt.node()).item());
    if (!inner || !is_async_fn_with_body(inner)) continue;
    const host::TokenTree* ident = inner.sig().name();
    if (!ident || ident->ident_text(arena) != name) continue;
    info.target_statement = stmt;
    info.future_kind.tag = FutureKind::Tag::InnerAsyncFn;
    info.future_kind.inner_fn = inner;
    info.self_param_type = find_self_param_type(inner);
    return info;
  }
  return {};
}

namespace {

// The instrumented form of the target statement: the async block inside a new `async move`
// block (boxed again when it was boxed), or the inner function rewritten.
TokenStream instrumented_target(Arena& arena, const AsyncInfo& info, ast::ParamList outer_params,
                                attr::InstrumentArgs args, Str name) {
  const FutureKind& kind = info.future_kind;
  if (kind.tag == FutureKind::Tag::InnerAsyncFn) {
    if (!kind.inner_fn) host::internal_error("an InnerAsyncFn future without its function");
    const model::MaybeItemFn inner = model::MaybeItemFn::from_item_fn(kind.inner_fn);
    return gen_function(arena, inner, args, name, info.self_param_type);
  }
  const ast::Block block = kind.async_block.block();
  if (!block) host::internal_error("an AsyncBlock future without its async block");
  TokenBuilder attributes(arena);
  for (const ast::Attribute attr : kind.async_block.attrs()) syntax::print(*attr, attributes);
  const TokenStream instrumented =
      gen_block(arena, block, outer_params, true, args, name, ast::TypePath());
  const TokenStream future = quote::quote<"$attributes async move { $block }">(
      arena, host::Span::call_site(), quote::fill<"attributes">(attributes),
      quote::fill<"block">(instrumented));
  if (!kind.boxed_pin) return future;
  return quote::quote<"::std::boxed::Box::pin($future)">(arena, host::Span::call_site(),
                                                         quote::fill<"future">(future));
}

}  // namespace

TokenStream AsyncInfo::gen_async(Arena& arena, attr::InstrumentArgs args,
                                 Str instrumented_name) const {
  const ast::Signature sig = outer_fn.sig();
  const ast::Block block = outer_fn.block();
  if (!sig.params() || !block || !target_statement) {
    host::internal_error("gen_async needs the AsyncInfo of a parsed function");
  }

  // Outer attributes stand before the item; inner attributes written at the top of the body
  // stay at the top of the new body, the one place where the compiler accepts them.
  TokenBuilder outer_attributes(arena);
  for (const ast::Attribute attr : outer_fn.attrs()) syntax::print(*attr, outer_attributes);
  TokenBuilder body(arena);
  for (const ast::Attribute attr : block.inner_attrs()) syntax::print(*attr, body);
  // Every statement printed as written but the target itself: found by identity, since an
  // equal statement before it (`async {}; async {};`) is another future, dropped unawaited.
  for (const ast::Stmt stmt : block.stmts()) {
    if (stmt.node() != target_statement.node()) {
      syntax::print_regrouped(*stmt, body);
      continue;
    }
    body.append(instrumented_target(arena, *this, sig.params(), args, instrumented_name));
    // A replaced expression statement keeps its `;`, so statements after it still parse
    // and the body's type stays what it was.
    if (future_kind.tag == FutureKind::Tag::AsyncBlock) {
      if (const host::TokenTree* semi = ast::StmtExpr::cast(stmt.node()).semicolon()) {
        body.push(*semi);
      }
    }
  }
  // A body made anew: its braces are the call site's.
  return print_function(arena, outer_attributes.stream(), outer_fn.vis(), sig,
                        host::DelimSpan::single(host::Span::call_site()), body.stream());
}

}  // namespace vesk::expand
