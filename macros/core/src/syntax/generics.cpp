// Generic parameters, where clauses and bounds.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_generic_params(ParseStream& s) { throw s.error("not yet implemented"); }
NodePtr parse_where_clause(ParseStream& s) { throw s.error("not yet implemented"); }
void parse_bounds(ParseStream& s, Node&) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
