#include "expand/visitors.h"

namespace vesk::expand {

using host::Str;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

Str path_to_string(host::Arena& arena, syntax::ast::Path path) {
  host::Text text(arena);
  bool first = true;
  for (const syntax::ast::PathSegment segment : path.segments()) {
    if (!first) text << "::";
    first = false;
    if (const host::TokenTree* ident = segment.name()) {
      if (ident->raw) text << "r#";
      text << ident->text;
    }
  }
  return text.str();
}

// Walking the list backwards, `first` maps each text to the first rename from it at or after
// the current position, so the final rename after applying rename i is known from those
// after it: the first rename from i's `to` text, if any, and otherwise i itself.
void IdentAndTypesRenamer::index_renames() {
  indexed_ = true;
  host::Arena& arena = *arena_;
  const size_t n = ident_renames.size();
  uint32_t* final_after = arena.array<uint32_t>(n ? n : 1);
  host::StrMap first(arena);
  final_rename_ = host::StrMap(arena);
  for (size_t i = n; i-- > 0;) {
    const uint32_t* next = first.find(ident_renames[i].to.ident_text(arena));
    final_after[i] = next ? final_after[*next] : static_cast<uint32_t>(i);
    first.assign(ident_renames[i].from.ident_text(arena), static_cast<uint32_t>(i));
  }
  // Every text that starts some rename, mapped to the rename it ends at.
  for (size_t i = 0; i < n; ++i) {
    const Str from = ident_renames[i].from.ident_text(arena);
    const uint32_t* at = first.find(from);
    final_rename_.insert(from, final_after[*at]);
  }
}

void IdentAndTypesRenamer::visit_ident(const host::TokenTree*& ident) {
  if (!indexed_) index_renames();
  const uint32_t* found = final_rename_.find(ident->ident_text(*arena_));
  if (found) ident = arena_->make(ident_renames[*found].to);
}

void IdentAndTypesRenamer::visit_type(Node*& ty) {
  for (const TypeReplacement& r : type_replacements) {
    const syntax::ast::Path path = syntax::ast::TypePath::cast(ty).path();
    if (!path || !r.replacement) continue;
    if (path_to_string(*arena_, path) == r.name) ty = syntax::clone(*r.replacement);
  }
}

void ImplTraitEraser::visit_type(Node*& ty) {
  if (ty->kind == Kind::TypeImplTrait || ty->kind == Kind::TypeNever) {
    Node* infer = syntax::make_node(ty->arena(), Kind::TypeInfer);
    infer->add(Role::Keyword, host::TokenTree::ident("_", ty->span()));
    ty = infer;
  } else {
    walk(*ty);
  }
}

Node* erase_impl_trait(const Node& ty) {
  Node* copy = syntax::clone(ty);
  ImplTraitEraser eraser;
  eraser.visit_type(copy);
  return copy;
}

}  // namespace vesk::expand
