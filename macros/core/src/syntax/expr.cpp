// Expressions: precedence climbing over unary, postfix and binary operators.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_expr(ParseStream& s) { throw s.error("expression parsing is not yet implemented"); }

NodePtr parse_expr_no_struct(ParseStream& s) {
  throw s.error("expression parsing is not yet implemented");
}

}  // namespace vesk::syntax
