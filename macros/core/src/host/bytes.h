// A growable byte buffer in memory of its own (malloc'ed), for the answer that leaves the
// core: the binding receives the buffer itself and releases it with `vesk_core_free`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/str.h"

namespace vesk::host {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void u8(uint8_t v) {
    if (size_ == cap_) grow(1);
    data_[size_++] = v;
  }
  void u32(uint32_t v) {
    if (cap_ - size_ < 4) grow(4);
    uint8_t* at = data_ + size_;
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
    size_ += 4;
  }
  // Overwrites the u32 written at `at`.
  void patch_u32(size_t at, uint32_t v);
  void bytes(const void* p, size_t n);
  // A u32 length and the text.
  void text(Str s);

  const uint8_t* data() const { return data_; }
  uint8_t* mutable_data() { return data_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Hands the buffer over (malloc'ed, at least one byte); the buffer is empty afterwards.
  uint8_t* release();

 private:
  void grow(size_t more);

  uint8_t* data_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

}  // namespace vesk::host
