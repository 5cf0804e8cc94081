/*
 * Grows arena text by at least doubling its room, so many small appends need few moves.
 */
#include "host/str.h"

namespace vesk::host {

void Text::reserve(size_t more) {
  if (size_ + more <= cap_) return;
  size_t cap = cap_ ? cap_ * 2 : 32;
  while (cap < size_ + more) cap *= 2;
  data_ = static_cast<char*>(arena_->grow(data_, cap_, size_, cap));
  cap_ = cap;
}

Text& Text::operator<<(Str s) {
  reserve(s.len);
  if (s.len) std::memcpy(data_ + size_, s.ptr, s.len);
  size_ += s.len;
  return *this;
}

Text& Text::operator<<(char c) {
  reserve(1);
  data_[size_++] = c;
  return *this;
}

Text& Text::number(uint64_t n) {
  // The largest 64-bit value has 20 digits. They come out lowest first, 407 as 7, 0, 4, and are
  // appended from the last back; zero still yields one digit.
  char digits[20];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  reserve(k);
  while (k) data_[size_++] = digits[--k];
  return *this;
}

Str copy(Arena& arena, Str s) {
  if (s.empty()) return Str();
  char* p = arena.array<char>(s.len);
  std::memcpy(p, s.ptr, s.len);
  return Str(p, s.len);
}

}  // namespace vesk::host
