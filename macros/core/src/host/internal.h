// A bug in the core itself (a generator handed a node of the wrong shape, a malformed
// template): not the user's doing, so no error value for the user's input but an exception
// that the boundary reports as an internal failure, the user's item still emitted.
#pragma once

#include "host/str.h"

namespace vesk::host {

struct InternalError {
  Str message;  // static text, or text in the call's arena
};

[[noreturn]] void internal_error(Str message);

}  // namespace vesk::host
