#include "fn_items.h"

#include <vector>

namespace vesk::tools {

using syntax::Child;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

void for_each_fn(Node& root, const std::function<bool(Child&)>& visit) {
  // An explicit stack of (node, next child): the tree is as deep as the source's nesting.
  struct Frame {
    Node* node;
    size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    Child& c = f.node->children[f.next++];
    if (!c.node) continue;
    if (c.node->kind == Kind::ItemFn && c.node->node(Role::Block) != nullptr) {
      if (!visit(c) || !c.node) continue;
    }
    stack.push_back({c.node, 0});  // `f` is not used past this point
  }
}

}  // namespace vesk::tools
