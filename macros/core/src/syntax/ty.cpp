// Types.
#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_type(ParseStream& s) { throw s.error("not yet implemented"); }

}  // namespace vesk::syntax
namespace vesk::syntax {
NodePtr parse_type_no_plus(ParseStream& s) { throw s.error("not yet implemented"); }
}  // namespace vesk::syntax
