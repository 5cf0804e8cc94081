// Counts the heap the process holds, through replaced global operator new and delete: the
// bytes live now and the most live since the last reset.
#pragma once

#include <cstddef>

namespace vesk::size_check {

size_t heap_live();
size_t heap_peak();
void reset_heap_peak();  // the peak starts again from what is live now

}  // namespace vesk::size_check
