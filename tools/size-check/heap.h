// Counts the heap the process holds, by standing in for malloc and its kin (the core takes
// its arenas from malloc, the standard library its containers): the bytes live now and the
// most live since the last reset. glibc only.
#pragma once

#include <cstddef>

namespace vesk::size_check {

size_t heap_live();
size_t heap_peak();
void reset_heap_peak();  // the peak starts again from what is live now

// Keeps freed memory in the process instead of handing it back to the system, so that every
// timed run finds its memory mapped already and page faults do not favour the smaller input.
void keep_freed_memory();

}  // namespace vesk::size_check
