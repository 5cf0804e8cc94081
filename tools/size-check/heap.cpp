/*
 * Replaces the allocation functions with wrappers around glibc's own and keeps two totals, the
 * live bytes and their peak. A new block goes through counted, and a block about to be released
 * through uncount while its size can still be asked for.
 */
#include "heap.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t alignment, size_t n);
void __libc_free(void* p);
}

namespace vesk::size_check {
namespace {

size_t live = 0;
size_t peak = 0;

void* counted(void* p) {
  if (p) {
    // The usable size may exceed the request; uncount asks for the same figure, so the two cancel
    // out.
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
  }
  return p;
}

void uncount(void* p) {
  if (p) live -= malloc_usable_size(p);
}

}  // namespace

size_t heap_live() { return live; }
size_t heap_peak() { return peak; }
void reset_heap_peak() { peak = live; }

void keep_freed_memory() {
  // A block that glibc maps separately is unmapped when freed, so blocks below 32 MiB are kept on
  // the heap.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace vesk::size_check

extern "C" {

void* malloc(size_t n) { return vesk::size_check::counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return vesk::size_check::counted(__libc_calloc(n, size)); }
void* realloc(void* p, size_t n) {
  // Must come before the call, which may release p.
  vesk::size_check::uncount(p);
  return vesk::size_check::counted(__libc_realloc(p, n));
}
void* memalign(size_t alignment, size_t n) {
  return vesk::size_check::counted(__libc_memalign(alignment, n));
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  vesk::size_check::uncount(p);
  __libc_free(p);
}

}  // extern "C"
