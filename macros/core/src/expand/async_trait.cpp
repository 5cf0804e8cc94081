#include "expand/async_trait.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "attr/args.h"
#include "expand/block.h"
#include "expand/function.h"
#include "expand/visitors.h"
#include "lib/item_fn.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::TokenStream;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

// The statements of the function's body, in order (empty when it has no parsed block).
std::vector<const Node*> body_statements(const Node& item_fn) {
  const Node* block = item_fn.node(Role::Block);
  const Node* braces = block ? block->group(host::Delimiter::Brace) : nullptr;
  return braces ? braces->nodes(Role::Stmt) : std::vector<const Node*>{};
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
  return last.is_token() && last.token.is_punct(';') ? &last.token : nullptr;
}

// The path text of a call's callee when the callee is a path expression.
const Node* callee_path(const Node& call) {
  const Node* func = call.node(Role::Func);
  return func && func->kind == Kind::ExprPath ? func->node(Role::Path) : nullptr;
}

const Node* first_argument(const Node& call) {
  const Node* args = call.group(host::Delimiter::Parenthesis);
  if (!args) return nullptr;
  std::vector<const Node*> exprs = args->nodes(Role::Expr);
  return exprs.empty() ? nullptr : exprs.front();
}

// True for `Box::pin` and any path ending in the segments `Box` and `pin`
// (`std::boxed::Box::pin`). A longer type name such as `MyBox::pin` does not count: the
// rewriting writes `::std::boxed::Box::pin` in place of the callee, which would silently
// replace the user's own type.
bool is_box_pin(const std::string& text) {
  constexpr std::string_view kBoxPin = "Box::pin";
  if (text.size() < kBoxPin.size() ||
      text.compare(text.size() - kBoxPin.size(), kBoxPin.size(), kBoxPin) != 0) {
    return false;
  }
  const size_t start = text.size() - kBoxPin.size();
  return start == 0 || (start >= 2 && text.compare(start - 2, 2, "::") == 0);
}

// The type of the first `_self: T` parameter whose type, one reference removed, is a path.
syntax::NodePtr find_self_param_type(const Node& inner_fn) {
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

std::optional<AsyncInfo> AsyncInfo::from_fn(const Node& item_fn) {
  const Node* sig = item_fn.node(Role::Sig);
  if (!sig || sig->has_keyword("async")) return std::nullopt;

  const std::vector<const Node*> stmts = body_statements(item_fn);
  std::vector<const Node*> inner_fns;  // statements declaring an `async fn`, in body order
  for (const Node* stmt : stmts) {
    const Node* item = stmt->kind == Kind::StmtItem ? stmt->node(Role::Item) : nullptr;
    if (item && is_async_fn_with_body(*item)) inner_fns.push_back(stmt);
  }

  // The last expression statement; `let`, item, macro and empty statements are passed over.
  const Node* last = nullptr;
  for (auto it = stmts.rbegin(); it != stmts.rend() && !last; ++it) {
    if ((*it)->kind == Kind::StmtExpr) last = *it;
  }
  const Node* expr = last ? last->node(Role::Expr) : nullptr;
  if (!expr) return std::nullopt;

  AsyncInfo info;
  info.outer_fn = &item_fn;
  info.target_statement = last;
  if (expr->kind == Kind::ExprAsync) {
    info.future_kind.async_block = expr;
    return info;
  }

  const Node* callee = expr->kind == Kind::ExprCall ? callee_path(*expr) : nullptr;
  if (!callee || !is_box_pin(path_to_string(*callee))) return std::nullopt;
  const Node* arg = first_argument(*expr);
  if (!arg) return std::nullopt;
  if (arg->kind == Kind::ExprAsync) {
    info.future_kind.async_block = arg;
    info.future_kind.boxed_pin = true;
    return info;
  }

  const Node* inner_callee = arg->kind == Kind::ExprCall ? callee_path(*arg) : nullptr;
  if (!inner_callee) return std::nullopt;
  const std::string name = path_to_string(*inner_callee);
  for (const Node* stmt : inner_fns) {
    const Node* inner = stmt->node(Role::Item);
    const host::TokenTree* ident = inner->node(Role::Sig)->token(Role::Name);
    if (!ident || ident->ident_text() != name) continue;
    info.target_statement = stmt;
    info.future_kind.tag = FutureKind::Tag::InnerAsyncFn;
    info.future_kind.inner_fn = inner;
    info.self_param_type = find_self_param_type(*inner);
    return info;
  }
  return std::nullopt;
}

namespace {

// The instrumented form of the target statement: the async block inside a new `async move`
// block (boxed again when it was boxed), or the inner function rewritten.
TokenStream instrumented_target(const AsyncInfo& info, const Node& outer_params,
                                attr::InstrumentArgs args, std::string_view name) {
  const FutureKind& kind = info.future_kind;
  if (kind.tag == FutureKind::Tag::InnerAsyncFn) {
    if (!kind.inner_fn) throw std::logic_error("an InnerAsyncFn future without its function");
    lib::MaybeItemFn inner = lib::MaybeItemFn::from_item_fn(syntax::clone(*kind.inner_fn));
    return gen_function(inner.as_ref(), std::move(args), name, info.self_param_type.get());
  }
  const Node* async_block = kind.async_block;
  const Node* block = async_block ? async_block->node(Role::Block) : nullptr;
  if (!block) throw std::logic_error("an AsyncBlock future without its async block");
  TokenStream attributes;
  for (const Node* attr : async_block->nodes(Role::Attr)) syntax::print(*attr, attributes);
  TokenStream instrumented = gen_block(*block, outer_params, true, std::move(args), name, nullptr);
  return syntax::quote(kind.boxed_pin ? "::std::boxed::Box::pin($attributes async move { $block })"
                                      : "$attributes async move { $block }",
                       host::Span::call_site(),
                       {{"attributes", attributes}, {"block", instrumented}});
}

}  // namespace

TokenStream AsyncInfo::gen_async(attr::InstrumentArgs args, std::string_view instrumented_name) && {
  const Node* sig = outer_fn ? outer_fn->node(Role::Sig) : nullptr;
  const Node* params = sig ? sig->node(Role::Params) : nullptr;
  if (!params || !target_statement) {
    throw std::logic_error("gen_async needs the AsyncInfo of a parsed function");
  }

  // Every statement printed as written; the first one equal to the target is replaced.
  const std::vector<const Node*> stmts = body_statements(*outer_fn);
  std::vector<TokenStream> printed;
  printed.reserve(stmts.size());
  for (const Node* stmt : stmts) printed.push_back(syntax::print_regrouped(*stmt));
  for (size_t i = 0; i < stmts.size(); ++i) {
    if (syntax::equal(*stmts[i], *target_statement)) {
      printed[i] = instrumented_target(*this, *params, std::move(args), instrumented_name);
      // A replaced expression statement keeps its `;`, so statements after it still parse
      // and the body's type stays what it was.
      if (future_kind.tag == FutureKind::Tag::AsyncBlock) {
        if (const host::TokenTree* semi = trailing_semicolon(*stmts[i])) printed[i].push(*semi);
      }
      break;
    }
  }

  // Outer attributes stand before the item; inner attributes written at the top of the body
  // stay at the top of the new body, the one place where the compiler accepts them.
  TokenStream out;
  for (const Node* attr : outer_fn->nodes(Role::Attr)) syntax::print(*attr, out);
  if (const Node* vis = outer_fn->node(Role::Vis)) syntax::print(*vis, out);
  syntax::print_regrouped(*sig, out);
  TokenStream body;
  const Node* block = outer_fn->node(Role::Block);
  if (const Node* braces = block ? block->group(host::Delimiter::Brace) : nullptr) {
    for (const Node* attr : braces->nodes(Role::Attr)) syntax::print(*attr, body);
  }
  for (const TokenStream& s : printed) body.append(s);
  out.push(
      host::TokenTree::group(host::Delimiter::Brace, std::move(body), host::Span::call_site()));
  return out;
}

}  // namespace vesk::expand
