// The names of the syntax tree's kinds, for tests and tools that print trees.
#pragma once

#include <cstddef>

#include "syntax/node.h"

namespace vesk::syntax {

inline const char* kind_name(Kind k) {
  static constexpr const char* kNames[] = {
#define VESK_NODE_KIND(name, category) #name,
#include "syntax/node_kinds.def"
#undef VESK_NODE_KIND
  };
  return kNames[static_cast<size_t>(k)];
}

}  // namespace vesk::syntax
