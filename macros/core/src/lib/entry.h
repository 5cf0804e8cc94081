// The attribute macro's entry: reads the arguments and the item and returns what replaces
// the item. Every outcome, errors included, is a token stream.
#pragma once

#include "host/token.h"

namespace vesk::lib {

host::TokenStream instrument(host::TokenStream args, host::TokenStream item);

}  // namespace vesk::lib
