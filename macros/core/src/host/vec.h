// A list in the call's arena for trivially copyable elements: the core's one container.
// Copying a Vec copies the view of its elements; a copy that is to change on its own is
// made element by element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"

namespace vesk::host {

template <class T>
class Vec {
 public:
  Vec() = default;
  explicit Vec(Arena& arena) : arena_(&arena) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& front() { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

  // Needs an arena: given at construction, or taken from `arena` on the first push.
  void push_back(const T& value) {
    if (size_ == cap_) grow();
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  // Room for `n` elements in all, so that pushing up to there allocates nothing more.
  void reserve(size_t n) {
    if (n > cap_) grow_to(static_cast<uint32_t>(n));
  }
  void clear() { size_ = 0; }
  void bind(Arena& arena) {
    if (!arena_) arena_ = &arena;
  }

 private:
  void grow() { grow_to(cap_ ? cap_ * 2 : 4); }
  void grow_to(uint32_t cap) {
    data_ = static_cast<T*>(arena_->grow(data_, sizeof(T) * cap_, sizeof(T) * size_,
                                         sizeof(T) * cap));
    cap_ = cap;
  }

  Arena* arena_ = nullptr;
  T* data_ = nullptr;
  uint32_t size_ = 0, cap_ = 0;
};

}  // namespace vesk::host
