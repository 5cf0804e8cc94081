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

// Walking the list backwards, `first` maps each text to the first rename from it at or after
// the current position, so the final rename after applying rename i is known from those
// after it: the first rename from i's `to` text, if any, and otherwise i itself.
void IdentAndTypesRenamer::index_renames() {
  indexed_ = true;
  std::vector<size_t> final_after(ident_renames.size());
  std::map<std::string, size_t, std::less<>> first;
  for (size_t i = ident_renames.size(); i-- > 0;) {
    const auto next = first.find(ident_renames[i].to.ident_text());
    final_after[i] = next == first.end() ? i : final_after[next->second];
    first[ident_renames[i].from.ident_text()] = i;
  }
  for (const auto& [text, i] : first) final_rename_.emplace(text, final_after[i]);
}

void IdentAndTypesRenamer::visit_ident(host::TokenTree& ident) {
  if (!indexed_) index_renames();
  const auto found = final_rename_.find(ident.ident_text());
  if (found != final_rename_.end()) ident = ident_renames[found->second].to;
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
