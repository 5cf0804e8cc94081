// Texts mapped to numbers, in the call's arena: constant-time lookups for the lists that a
// user's arguments make long (skipped names, custom fields, renames).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/str.h"

namespace vesk::host {

class StrMap {
 public:
  StrMap() = default;
  explicit StrMap(Arena& arena) : arena_(&arena) {}

  // The value stored for `key`, or null.
  const uint32_t* find(Str key) const;
  bool contains(Str key) const { return find(key) != nullptr; }
  // Stores `value` for `key` unless the key is present; returns whether it stored it.
  bool insert(Str key, uint32_t value);
  // Stores `value` for `key`, replacing a value stored before.
  void assign(Str key, uint32_t value);
  size_t size() const { return size_; }

 private:
  struct Slot {
    Str key;
    uint32_t value;
    bool used;
  };
  Slot* slot(Str key) const;
  void grow();

  Arena* arena_ = nullptr;
  Slot* slots_ = nullptr;
  size_t cap_ = 0, size_ = 0;
};

}  // namespace vesk::host
