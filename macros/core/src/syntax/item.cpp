// Items and whole files.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_item(ParseStream& s) { throw s.error("not yet implemented"); }
NodePtr parse_item_fn(ParseStream& s) { throw s.error("not yet implemented"); }
NodePtr parse_file(ParseStream& s) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
