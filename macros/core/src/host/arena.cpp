/*
 * Serves requests by moving a pointer through one current chunk, and calls malloc when the rest of
 * it is too small. Shared chunks and the separate blocks made by grow_sole sit in one doubly
 * linked list behind the same header, so the destructor frees both kinds alike. A separate block
 * leaves next_ and end_ alone, so the current chunk stays in use.
 */
#include "host/arena.h"

#include <cstdlib>
#include <cstring>

namespace vesk::host {

namespace {

// Chunks start small (most macro calls are a few kilobytes) and double up to a limit;
// larger requests get a chunk of their own size.
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLargestChunk = 1024 * 1024;
// Rounded up to 8 so that the memory behind the header keeps its alignment.
constexpr size_t kHeader = (2 * sizeof(void*) + 7) & ~size_t{7};

size_t round_up(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

}  // namespace

Arena::~Arena() {
  while (chunks_) {
    Chunk* prev = chunks_->prev;
    std::free(chunks_);
    chunks_ = prev;
  }
}

void* Arena::alloc_chunk(size_t bytes) {
  // A new chunk is as large as everything reserved so far, which doubles the total: 16 KiB, then
  // 16, 32, 64 and so on up to the limit.
  size_t size = reserved_ == 0 ? kFirstChunk : reserved_;
  if (size > kLargestChunk) size = kLargestChunk;
  if (size < bytes + kHeader) size = bytes + kHeader;
  auto* chunk = static_cast<Chunk*>(std::malloc(size));
  if (!chunk) throw std::bad_alloc();
  link(chunk);
  reserved_ += size;
  char* start = reinterpret_cast<char*>(chunk) + kHeader;
  // A chunk of its own for a large request keeps the current chunk's free space in use.
  if (bytes + kHeader == size && next_ && size > kLargestChunk) return start;
  next_ = start + bytes;
  end_ = reinterpret_cast<char*>(chunk) + size;
  return start;
}

Arena::Chunk* Arena::link(Chunk* chunk) {
  chunk->prev = chunks_;
  chunk->next = nullptr;
  if (chunks_) chunks_->next = chunk;
  chunks_ = chunk;
  return chunk;
}

void* Arena::grow_sole(void* old, size_t old_bytes, size_t used_bytes, size_t new_bytes,
                       bool& own) {
  const size_t rounded = round_up(new_bytes);
  if (old && own) {
    Chunk* chunk = reinterpret_cast<Chunk*>(static_cast<char*>(old) - kHeader);
    // Read before realloc, which may free the old place. If realloc fails, the old block is still
    // valid and still in the list.
    Chunk* const prev = chunk->prev;
    Chunk* const next = chunk->next;
    chunk = static_cast<Chunk*>(std::realloc(chunk, kHeader + rounded));
    if (!chunk) throw std::bad_alloc();
    // The neighbours point at the block's new place.
    if (prev) prev->next = chunk;
    if (next) {
      next->prev = chunk;
    } else {
      chunks_ = chunk;
    }
    reserved_ += rounded - round_up(old_bytes);
    return reinterpret_cast<char*>(chunk) + kHeader;
  }
  if (rounded < kOwnBlockBytes) {
    own = false;
    return grow(old, old_bytes, used_bytes, new_bytes);
  }
  auto* chunk = static_cast<Chunk*>(std::malloc(kHeader + rounded));
  if (!chunk) throw std::bad_alloc();
  link(chunk);
  reserved_ += kHeader + rounded;
  char* fresh = reinterpret_cast<char*>(chunk) + kHeader;
  if (used_bytes) std::memcpy(fresh, old, used_bytes);
  own = true;
  return fresh;
}

void* Arena::grow(void* old, size_t old_bytes, size_t used_bytes, size_t new_bytes) {
  old_bytes = (old_bytes + 7) & ~size_t{7};
  const size_t rounded = (new_bytes + 7) & ~size_t{7};
  char* at = static_cast<char*>(old);
  // The old size is rounded as alloc rounded it, so the ends meet only for the last allocation. A
  // 24-byte block then grows to 40 by moving next_ on by 16.
  if (at && at + old_bytes == next_ && static_cast<size_t>(end_ - at) >= rounded) {
    next_ = at + rounded;
    return old;
  }
  void* fresh = alloc(new_bytes);
  if (used_bytes) std::memcpy(fresh, old, used_bytes);
  return fresh;
}

}  // namespace vesk::host
