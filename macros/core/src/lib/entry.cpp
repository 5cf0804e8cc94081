#include "lib/entry.h"

namespace vesk::lib {

// Until the rewriting engine lands the item passes through unchanged.
host::TokenStream instrument(host::TokenStream /*args*/, host::TokenStream item) { return item; }

}  // namespace vesk::lib
