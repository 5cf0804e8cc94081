// The argument keyword that an unrecognised identifier was probably meant to be
// (`skp` for `skip`, `levle` for `level`, `Level` for `level`), for the warning's text.
#pragma once

#include "host/str.h"

namespace vesk::attr {

// The argument keyword within a small edit distance of `word` (one edit for keywords of up
// to four letters, two for longer ones; a transposition of two neighbours counts as one
// edit), the closest, the earlier in the argument list on a tie; empty when there is none.
host::Str near_keyword(host::Str word);

}  // namespace vesk::attr
