/*
 * Throws the message as an `InternalError`, its text not copied.
 */
#include "host/internal.h"

namespace vesk::host {

void internal_error(Str message) { throw InternalError{message}; }

}  // namespace vesk::host
