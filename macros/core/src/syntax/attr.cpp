// Attributes, visibility and lifetimes.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_lifetime(ParseStream& s) { throw s.error("not yet implemented"); }
void parse_outer_attrs(ParseStream& s, Node&) { if (s.peek_punct("#")) throw s.error("not yet implemented"); }
void parse_inner_attrs(ParseStream& s, Node&) { if (s.peek_punct("#")) throw s.error("not yet implemented"); }
bool is_inner_attribute(const Node&) { return false; }
NodePtr parse_visibility(ParseStream&) { return make_node(Kind::Visibility); }

}  // namespace vesk::syntax
