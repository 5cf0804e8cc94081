// A syntax node owned by an argument value. Copying copies the whole tree, so records that
// hold parsed expressions or paths copy deeply by plain value semantics. Only a moved-from
// OwnedNode is empty (it may be assigned to, copied or destroyed, not dereferenced).
#pragma once

#include "host/token.h"
#include "syntax/node.h"

namespace vesk::attr {

class OwnedNode {
 public:
  explicit OwnedNode(syntax::NodePtr node);
  OwnedNode(const OwnedNode& other);
  OwnedNode& operator=(const OwnedNode& other);
  OwnedNode(OwnedNode&&) noexcept = default;
  OwnedNode& operator=(OwnedNode&&) noexcept = default;
  ~OwnedNode() = default;

  const syntax::Node& operator*() const { return *node_; }
  syntax::Node& operator*() { return *node_; }
  const syntax::Node* operator->() const { return node_.get(); }
  syntax::Node* operator->() { return node_.get(); }
  // For visitors that may replace the node as a whole (never set it to null).
  syntax::NodePtr& ptr() { return node_; }

  // The node printed back for generated code: the tokens as the user wrote them, with their
  // spans, a macro's expression fragments in parentheses (syntax::print_regrouped).
  host::TokenStream tokens() const;

 private:
  syntax::NodePtr node_;
};

}  // namespace vesk::attr
