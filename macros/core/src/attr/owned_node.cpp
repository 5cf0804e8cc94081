#include "attr/owned_node.h"

#include <stdexcept>

namespace vesk::attr {

OwnedNode::OwnedNode(syntax::NodePtr node) : node_(std::move(node)) {
  if (!node_) throw std::logic_error("OwnedNode needs a node");
}

// A moved-from node is empty; copying it gives another empty one rather than a crash.
OwnedNode::OwnedNode(const OwnedNode& other)
    : node_(other.node_ ? syntax::clone(*other.node_) : nullptr) {}

OwnedNode& OwnedNode::operator=(const OwnedNode& other) {
  if (this != &other) node_ = other.node_ ? syntax::clone(*other.node_) : nullptr;
  return *this;
}

host::TokenStream OwnedNode::tokens() const {
  return node_ ? syntax::print_regrouped(*node_) : host::TokenStream{};
}

}  // namespace vesk::attr
