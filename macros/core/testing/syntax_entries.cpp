/*
 * Thin wrappers: printing goes through a builder on the node's own arena, and the expression parse
 * only fixes the restrictions handed to the shared parser.
 */
#include "testing/syntax_entries.h"

#include "syntax/expr_parts.h"

namespace vesk::syntax {

host::TokenStream print(const Node& node) {
  host::TokenBuilder out(node.arena());
  print(node, out);
  return out.stream();
}

Node* parse_expr_no_struct(ParseStream& s) {
  return detail::parse_expr_with(s, detail::Restrictions{true, false});
}

bool is_inner_attribute(const Node& attribute) {
  return attribute.kind == Kind::Attribute && attribute.token(Role::Inner) != nullptr;
}

}  // namespace vesk::syntax
