// The memory of one macro call. Every token, node, list and text that the call makes lives
// in its arena and is released at once when the call ends, so nothing the core builds needs
// a destructor, a reference count or a free of its own. Running out of memory is the one
// failure: it throws std::bad_alloc, which the boundary turns into an internal-failure answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace vesk::host {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `bytes` of memory aligned for any of the core's types; never null.
  void* alloc(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (static_cast<size_t>(end_ - next_) >= bytes) {
      void* p = next_;
      next_ += bytes;
      return p;
    }
    return alloc_chunk(bytes);
  }

  // A copy of `value`, which must be trivially destructible (nothing here is destroyed).
  template <class T>
  T* make(const T& value) {
    return new (alloc(sizeof(T))) T(value);
  }

  // Room for `count` elements of a trivially copyable type, uninitialised.
  template <class T>
  T* array(size_t count) {
    return static_cast<T*>(alloc(sizeof(T) * count));
  }

  // A block of `new_bytes` that starts with the `used_bytes` of `old` (a block from this
  // arena, or null): extended in place when `old` was the last allocation.
  void* grow(void* old, size_t old_bytes, size_t used_bytes, size_t new_bytes);

  // As `grow`, for a block that only its one owner refers to: nothing keeps a view of its
  // contents across the growth. A large one gets a memory block of its own from the
  // system, which later growths resize in place of copying it into a new block and leaving
  // the old one unused (an array that doubles would otherwise leave its whole size behind).
  // `own` tells whether `old` is such a block, and is updated.
  void* grow_sole(void* old, size_t old_bytes, size_t used_bytes, size_t new_bytes, bool& own);

  // From this size on, a block grown by grow_sole gets a memory block of its own. The
  // sanitizer builds give every such block one, so that a view kept across a growth is a
  // use after free that they report.
#ifdef VESK_ARENA_CHECK_VIEWS
  static constexpr size_t kOwnBlockBytes = 0;
#else
  static constexpr size_t kOwnBlockBytes = 64 * 1024;
#endif

  // Bytes taken from the system so far (for memory measurements).
  size_t reserved() const { return reserved_; }

 private:
  // Chunks in a list, newest first; a block of its own is a chunk too.
  struct Chunk {
    Chunk* prev;  // older
    Chunk* next;  // newer
  };

  void* alloc_chunk(size_t bytes);
  Chunk* link(Chunk* chunk);

  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t reserved_ = 0;
};

}  // namespace vesk::host
