#include "fn_items.h"

#include <vector>

namespace vesk::tools {

using syntax::Child;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

bool is_fn(const Node& n) { return n.kind == Kind::ItemFn && n.node(Role::Block) != nullptr; }
bool is_block(const Node& n) {
  return (n.kind == Kind::ItemImpl || n.kind == Kind::ItemTrait) &&
         n.node(Role::Contents) != nullptr;
}

void walk(Node& root, bool (*wanted)(const Node&), const std::function<bool(Child&)>& visit) {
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
    if (wanted(*c.node)) {
      if (!visit(c) || !c.node) continue;
    }
    stack.push_back({c.node, 0});  // `f` is not used past this point
  }
}

}  // namespace

void for_each_fn(Node& root, const std::function<bool(Child&)>& visit) {
  walk(root, is_fn, visit);
}

void for_each_block(Node& root, const std::function<bool(Child&)>& visit) {
  walk(root, is_block, visit);
}

void for_each_fn_or_block(Node& root, const std::function<bool(Child&)>& visit) {
  walk(root, [](const Node& n) { return is_fn(n) || is_block(n); }, visit);
}

}  // namespace vesk::tools
