/*
 * Keeps the answer in one malloc'ed block that doubles as it fills, with numbers stored low byte
 * first; release gives the block away, so the destructor then has nothing to free.
 */
#include "host/bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vesk::host {

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::grow(size_t more) {
  // With 250 of 256 bytes used and 300 more wanted, 512 is still too small, so the capacity
  // becomes 1024.
  size_t cap = cap_ ? cap_ * 2 : 256;
  while (cap < size_ + more) cap *= 2;
  auto* p = static_cast<uint8_t*>(std::realloc(data_, cap));
  if (!p) throw std::bad_alloc();
  data_ = p;
  cap_ = cap;
}

void ByteBuffer::patch_u32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteBuffer::bytes(const void* p, size_t n) {
  if (cap_ - size_ < n) grow(n);
  if (n) std::memcpy(data_ + size_, p, n);
  size_ += n;
}

void ByteBuffer::text(Str s) {
  u32(s.len);
  bytes(s.ptr, s.len);
}

uint8_t* ByteBuffer::release() {
  if (!data_) grow(1);
  uint8_t* p = data_;
  data_ = nullptr;
  size_ = cap_ = 0;
  return p;
}

}  // namespace vesk::host
