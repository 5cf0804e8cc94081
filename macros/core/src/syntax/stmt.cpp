// Statements and blocks.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_block(ParseStream& s) { throw s.error("block parsing is not yet implemented"); }

void parse_stmts(ParseStream& s, Node&) {
  if (!s.is_empty()) throw s.error("statement parsing is not yet implemented");
}

NodePtr parse_stmt(ParseStream& s) { throw s.error("statement parsing is not yet implemented"); }

}  // namespace vesk::syntax
