// Text without ownership: a pointer and a length into the input buffer, a template's string
// literal or the call's arena. `Text` builds new text in the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/arena.h"

namespace vesk::host {

struct Str {
  const char* ptr = "";
  uint32_t len = 0;

  constexpr Str() = default;
  constexpr Str(const char* p, size_t n) : ptr(p), len(static_cast<uint32_t>(n)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): string literals stand for texts everywhere
  constexpr Str(const char* s) : ptr(s), len(static_cast<uint32_t>(__builtin_strlen(s))) {}

  constexpr size_t size() const { return len; }
  constexpr bool empty() const { return len == 0; }
  constexpr char operator[](size_t i) const { return ptr[i]; }
  constexpr const char* begin() const { return ptr; }
  constexpr const char* end() const { return ptr + len; }
  constexpr char front() const { return ptr[0]; }
  constexpr char back() const { return ptr[len - 1]; }

  // The text from `from`, at most `n` characters.
  constexpr Str sub(size_t from, size_t n = SIZE_MAX) const {
    if (from > len) from = len;
    if (n > len - from) n = len - from;
    return Str(ptr + from, n);
  }
  bool starts_with(Str prefix) const {
    return prefix.len <= len && std::memcmp(ptr, prefix.ptr, prefix.len) == 0;
  }
  bool ends_with(Str suffix) const {
    return suffix.len <= len && std::memcmp(ptr + len - suffix.len, suffix.ptr, suffix.len) == 0;
  }
  // The index of the first `c`, or SIZE_MAX.
  size_t find(char c) const {
    const void* at = len ? std::memchr(ptr, c, len) : nullptr;
    return at ? static_cast<size_t>(static_cast<const char*>(at) - ptr) : SIZE_MAX;
  }

  friend bool operator==(Str a, Str b) {
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
  }
};

// Text assembled piece by piece in an arena: `Text(arena) << "expected `" << op << "`"`.
class Text {
 public:
  explicit Text(Arena& arena) : arena_(&arena) {}

  Text& operator<<(Str s);
  Text& operator<<(char c);
  Text& number(uint64_t n);

  Str str() const { return Str(data_, size_); }
  size_t size() const { return size_; }

 private:
  void reserve(size_t more);

  Arena* arena_;
  char* data_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

// A copy of `s` in the arena.
Str copy(Arena& arena, Str s);

}  // namespace vesk::host
