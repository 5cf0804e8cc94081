#include "expand/visitors.h"

namespace vesk::expand {

using syntax::Kind;
using syntax::Node;
using syntax::NodePtr;
using syntax::Role;

std::string path_to_string(const Node& path) {
  size_t segments = 0;
  for (const syntax::Child& c : path.children) {
    segments += c.node && c.node->kind == Kind::PathSegment;
  }
  std::string text;
  text.reserve(5 * segments);
  bool first = true;
  for (const syntax::Child& c : path.children) {
    if (!c.node || c.node->kind != Kind::PathSegment) continue;  // `::` separators
    if (!first) text += "::";
    first = false;
    if (const host::TokenTree* ident = c.node->token(Role::Name)) text += ident->ident_text();
  }
  return text;
}

void IdentAndTypesRenamer::visit_ident(host::TokenTree& ident) {
  for (const IdentRename& r : ident_renames) {
    if (ident.ident_text() == r.from.ident_text()) ident = r.to;
  }
}

void IdentAndTypesRenamer::visit_type(NodePtr& ty) {
  for (const TypeReplacement& r : type_replacements) {
    if (ty->kind != Kind::TypePath || !r.replacement) continue;
    const Node* path = ty->node(Role::Path);
    if (path && path_to_string(*path) == r.name) ty = syntax::clone(*r.replacement);
  }
}

void ImplTraitEraser::visit_type(NodePtr& ty) {
  if (ty->kind == Kind::TypeImplTrait || ty->kind == Kind::TypeNever) {
    NodePtr infer = syntax::make_node(Kind::TypeInfer);
    infer->add(Role::Keyword, host::TokenTree::ident("_", ty->span()));
    ty = std::move(infer);
  } else {
    walk(*ty);
  }
}

NodePtr erase_impl_trait(const Node& ty) {
  NodePtr copy = syntax::clone(ty);
  ImplTraitEraser eraser;
  eraser.visit_type(copy);
  return copy;
}

}  // namespace vesk::expand
