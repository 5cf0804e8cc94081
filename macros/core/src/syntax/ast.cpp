#include "syntax/ast.h"

namespace vesk::syntax::ast {

PathSegment Path::last_segment() const {
  PathSegment last;
  for (PathSegment seg : segments()) last = seg;
  return last;
}

Path Attribute::path() const {
  // The bracket Group holds the Path, or an invisible Group (Role::Path) holding it, or the
  // invisible Group of a `$m:meta` (Role::Contents) holding those parts; each may nest.
  const Node* at = contents();
  while (at) {
    const Node* path = at->node(Role::Path);
    if (path && path->kind == Kind::Path) return Path::cast(path);
    at = path ? path : at->node(Role::Contents);
  }
  return Path();
}

const host::TokenTree* Attribute::after_path() const {
  const Node* at = contents();
  while (at && !at->node(Role::Path)) at = at->node(Role::Contents);
  return at ? at->token(Role::Tokens) : nullptr;
}

const host::TokenTree* Attribute::pound() const {
  return node_ && !node_->children.empty() ? node_->children[0].token : nullptr;
}

Type TypeGroup::inner() const {
  const Node* group = contents();
  return Type::cast(group ? group->node(Role::Type) : nullptr);
}

}  // namespace vesk::syntax::ast
