#include "expand/async_trait.h"

#include "attr/args.h"
#include "expand/block.h"
#include "expand/function.h"
#include "expand/visitors.h"
#include "host/internal.h"
#include "host/vec.h"
#include "lib/item_fn.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::Arena;
using host::Str;
using host::TokenBuilder;
using host::TokenStream;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

// The statements of the function's body, in order (empty when it has no parsed block).
host::Vec<const Node*> body_statements(Arena& arena, const Node& item_fn) {
  host::Vec<const Node*> out(arena);
  const Node* block = item_fn.node(Role::Block);
  const Node* braces = block ? block->group(host::Delimiter::Brace) : nullptr;
  if (braces) {
    for (const Node* stmt : braces->nodes(Role::Stmt)) out.push_back(stmt);
  }
  return out;
}

// An `async fn` with a body. A declaration without one (`async fn inner();`, which the
// compiler refuses inside a body) holds no future to instrument.
bool is_async_fn_with_body(const Node& item) {
  const Node* sig = item.kind == Kind::ItemFn ? item.node(Role::Sig) : nullptr;
  return sig && sig->has_keyword("async") && item.node(Role::Block);
}

// The `;` that ends an expression statement, null when it has none.
const host::TokenTree* trailing_semicolon(const Node& stmt) {
  if (stmt.children.empty()) return nullptr;
  const syntax::Child& last = stmt.children.back();
  return last.is_token() && last.token->is_punct(';') ? last.token : nullptr;
}

// The path text of a call's callee when the callee is a path expression.
const Node* callee_path(const Node& call) {
  const Node* func = call.node(Role::Func);
  return func && func->kind == Kind::ExprPath ? func->node(Role::Path) : nullptr;
}

const Node* first_argument(const Node& call) {
  const Node* args = call.group(host::Delimiter::Parenthesis);
  if (!args) return nullptr;
  return args->nodes(Role::Expr).first();
}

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

// The type of the first `_self: T` parameter whose type, one reference removed, is a path.
syntax::Node* find_self_param_type(const Node& inner_fn) {
  const Node* sig = inner_fn.node(Role::Sig);
  const Node* params = sig ? sig->node(Role::Params) : nullptr;
  if (!params) return nullptr;
  for (const Node* param : params->nodes(Role::Param)) {
    if (param->kind != Kind::FnArg) continue;
    const Node* pat = param->node(Role::Pat);
    const Node* ty = param->node(Role::Type);
    if (!pat || !ty || pat->kind != Kind::PatIdent) continue;
    const host::TokenTree* name = pat->token(Role::Name);
    if (!name || name->raw || name->text != "_self") continue;
    if (ty->kind == Kind::TypeReference) ty = ty->node(Role::Type);
    if (ty && ty->kind == Kind::TypePath) return syntax::clone(*ty);
  }
  return nullptr;
}

}  // namespace

bool AsyncInfo::from_fn(Arena& arena, const Node& item_fn, AsyncInfo& info) {
  const Node* sig = item_fn.node(Role::Sig);
  if (!sig || sig->has_keyword("async")) return false;

  const host::Vec<const Node*> stmts = body_statements(arena, item_fn);
  host::Vec<const Node*> inner_fns(arena);  // statements declaring an `async fn`, in body order
  for (const Node* stmt : stmts) {
    const Node* item = stmt->kind == Kind::StmtItem ? stmt->node(Role::Item) : nullptr;
    if (item && is_async_fn_with_body(*item)) inner_fns.push_back(stmt);
  }

  // The last expression statement; `let`, item, macro and empty statements are passed over.
  const Node* last = nullptr;
  for (size_t i = stmts.size(); i-- > 0 && !last;) {
    if (stmts[i]->kind == Kind::StmtExpr) last = stmts[i];
  }
  const Node* expr = last ? last->node(Role::Expr) : nullptr;
  if (!expr) return false;

  info = AsyncInfo();
  info.outer_fn = &item_fn;
  info.target_statement = last;
  if (expr->kind == Kind::ExprAsync) {
    info.future_kind.async_block = expr;
    return true;
  }

  const Node* callee = expr->kind == Kind::ExprCall ? callee_path(*expr) : nullptr;
  if (!callee || !is_box_pin(path_to_string(arena, *callee))) return false;
  const Node* arg = first_argument(*expr);
  if (!arg) return false;
  if (arg->kind == Kind::ExprAsync) {
    info.future_kind.async_block = arg;
    info.future_kind.boxed_pin = true;
    return true;
  }

  const Node* inner_callee = arg->kind == Kind::ExprCall ? callee_path(*arg) : nullptr;
  if (!inner_callee) return false;
  const Str name = path_to_string(arena, *inner_callee);
  for (const Node* stmt : inner_fns) {
    const Node* inner = stmt->node(Role::Item);
    const host::TokenTree* ident = inner->node(Role::Sig)->token(Role::Name);
    if (!ident || ident->ident_text(arena) != name) continue;
    info.target_statement = stmt;
    info.future_kind.tag = FutureKind::Tag::InnerAsyncFn;
    info.future_kind.inner_fn = inner;
    info.self_param_type = find_self_param_type(*inner);
    return true;
  }
  return false;
}

namespace {

// The instrumented form of the target statement: the async block inside a new `async move`
// block (boxed again when it was boxed), or the inner function rewritten.
TokenStream instrumented_target(Arena& arena, const AsyncInfo& info, const Node& outer_params,
                                attr::InstrumentArgs args, Str name) {
  const FutureKind& kind = info.future_kind;
  if (kind.tag == FutureKind::Tag::InnerAsyncFn) {
    if (!kind.inner_fn) host::internal_error("an InnerAsyncFn future without its function");
    lib::MaybeItemFn inner = lib::MaybeItemFn::from_item_fn(syntax::clone(*kind.inner_fn));
    return gen_function(arena, inner.as_ref(), args, name, info.self_param_type);
  }
  const Node* async_block = kind.async_block;
  const Node* block = async_block ? async_block->node(Role::Block) : nullptr;
  if (!block) host::internal_error("an AsyncBlock future without its async block");
  TokenBuilder attributes(arena);
  for (const Node* attr : async_block->nodes(Role::Attr)) syntax::print(*attr, attributes);
  const TokenStream instrumented = gen_block(arena, *block, outer_params, true, args, name, nullptr);
  return syntax::quote(arena,
                       kind.boxed_pin ? "::std::boxed::Box::pin($attributes async move { $block })"
                                      : "$attributes async move { $block }",
                       host::Span::call_site(),
                       {{"attributes", attributes.stream()}, {"block", instrumented}});
}

}  // namespace

TokenStream AsyncInfo::gen_async(Arena& arena, attr::InstrumentArgs args,
                                 Str instrumented_name) const {
  const Node* sig = outer_fn ? outer_fn->node(Role::Sig) : nullptr;
  const Node* params = sig ? sig->node(Role::Params) : nullptr;
  if (!params || !target_statement) {
    host::internal_error("gen_async needs the AsyncInfo of a parsed function");
  }

  // Every statement printed as written; the first one equal to the target is replaced.
  const host::Vec<const Node*> stmts = body_statements(arena, *outer_fn);
  TokenStream* printed = arena.array<TokenStream>(stmts.size() ? stmts.size() : 1);
  for (size_t i = 0; i < stmts.size(); ++i) {
    new (&printed[i]) TokenStream(syntax::print_regrouped(*stmts[i]));
  }
  for (size_t i = 0; i < stmts.size(); ++i) {
    if (syntax::equal(*stmts[i], *target_statement)) {
      TokenBuilder replaced(arena);
      replaced.append(instrumented_target(arena, *this, *params, args, instrumented_name));
      // A replaced expression statement keeps its `;`, so statements after it still parse
      // and the body's type stays what it was.
      if (future_kind.tag == FutureKind::Tag::AsyncBlock) {
        if (const host::TokenTree* semi = trailing_semicolon(*stmts[i])) replaced.push(*semi);
      }
      printed[i] = replaced.stream();
      break;
    }
  }

  // Outer attributes stand before the item; inner attributes written at the top of the body
  // stay at the top of the new body, the one place where the compiler accepts them.
  TokenBuilder out(arena);
  for (const Node* attr : outer_fn->nodes(Role::Attr)) syntax::print(*attr, out);
  if (const Node* vis = outer_fn->node(Role::Vis)) syntax::print(*vis, out);
  syntax::print_regrouped(*sig, out);
  TokenBuilder body(arena);
  const Node* block = outer_fn->node(Role::Block);
  if (const Node* braces = block ? block->group(host::Delimiter::Brace) : nullptr) {
    for (const Node* attr : braces->nodes(Role::Attr)) syntax::print(*attr, body);
  }
  for (size_t i = 0; i < stmts.size(); ++i) body.append(printed[i]);
  out.push(host::TokenTree::group(host::Delimiter::Brace, body.stream(), host::Span::call_site()));
  return out.stream();
}

}  // namespace vesk::expand
