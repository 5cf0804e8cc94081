// Patterns.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_pat(ParseStream& s) { throw s.error("not yet implemented"); }
NodePtr parse_pat_single(ParseStream& s) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
