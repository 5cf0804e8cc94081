// Function signatures.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_signature(ParseStream& s) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
