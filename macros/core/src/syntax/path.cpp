// Paths, generic arguments and qualified self.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_path(ParseStream& s, PathStyle) { throw s.error("not yet implemented"); }
NodePtr parse_qself(ParseStream& s) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
