#include "attr/owned_node.h"

#include <stdexcept>

namespace vesk::attr {

OwnedNode::OwnedNode(syntax::NodePtr node) : node_(std::move(node)) {
  if (!node_) throw std::logic_error("OwnedNode needs a node");
}

OwnedNode::OwnedNode(const OwnedNode& other) : node_(syntax::clone(*other.node_)) {}

OwnedNode& OwnedNode::operator=(const OwnedNode& other) {
  if (this != &other) node_ = syntax::clone(*other.node_);
  return *this;
}

}  // namespace vesk::attr
