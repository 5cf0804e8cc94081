/*
 * Runs the appending `print` over a builder on the node's own arena, and classifies attributes.
 */
#include "testing/syntax_entries.h"

#include "syntax/parse.h"

namespace vesk::syntax {

host::TokenStream print(const Node& node) {
  host::TokenBuilder out(node.arena());
  print(node, out);
  return out.stream();
}

bool is_inner_attribute(const Node& attribute) {
  // Other node kinds give false before any token lookup.
  return attribute.kind == Kind::Attribute && attribute.token(Role::Inner) != nullptr;
}

}  // namespace vesk::syntax
