#include "heap.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace vesk::size_check {
namespace {

size_t live = 0;
size_t peak = 0;

void* take(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  live += malloc_usable_size(p);
  if (live > peak) peak = live;
  return p;
}

void give(void* p) {
  if (!p) return;
  live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

size_t heap_live() { return live; }
size_t heap_peak() { return peak; }
void reset_heap_peak() { peak = live; }

}  // namespace vesk::size_check

void* operator new(size_t n) { return vesk::size_check::take(n); }
void* operator new[](size_t n) { return vesk::size_check::take(n); }
void operator delete(void* p) noexcept { vesk::size_check::give(p); }
void operator delete[](void* p) noexcept { vesk::size_check::give(p); }
void operator delete(void* p, size_t) noexcept { vesk::size_check::give(p); }
void operator delete[](void* p, size_t) noexcept { vesk::size_check::give(p); }
