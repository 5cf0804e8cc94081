// One arena for a whole test program: trees, tokens and texts that tests make live until
// the process ends, so that a test can keep any of them as long as it likes.
#pragma once

#include "host/arena.h"

namespace vesk::host {

inline Arena& test_arena() {
  static Arena arena;
  return arena;
}

}  // namespace vesk::host
