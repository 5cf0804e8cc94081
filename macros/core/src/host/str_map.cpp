/*
 * A hash table with linear probing whose slots live in the arena; keys are stored as views, so
 * their text must outlive the map.
 */
#include "host/str_map.h"

namespace vesk::host {

namespace {

uint64_t hash(Str s) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

StrMap::Slot* StrMap::slot(Str key) const {
  if (cap_ == 0) return nullptr;
  // `cap_` is 16 doubled some number of times, so the mask wraps the index. The probe ends because
  // `insert` keeps at least half the slots unused.
  for (size_t i = hash(key) & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
    Slot* s = &slots_[i];
    if (!s->used || s->key == key) return s;
  }
}

const uint32_t* StrMap::find(Str key) const {
  const Slot* s = slot(key);
  return s && s->used ? &s->value : nullptr;
}

void StrMap::grow() {
  Slot* old = slots_;
  const size_t old_cap = cap_;
  cap_ = cap_ ? cap_ * 2 : 16;
  slots_ = arena_->array<Slot>(cap_);
  for (size_t i = 0; i < cap_; ++i) slots_[i] = Slot{Str(), 0, false};
  size_ = 0;
  for (size_t i = 0; i < old_cap; ++i) {
    if (old[i].used) insert(old[i].key, old[i].value);
  }
}

bool StrMap::insert(Str key, uint32_t value) {
  // Eight keys fit in 16 slots; the next call finds 18 > 16 and doubles the table, even if its key
  // is already present.
  if ((size_ + 1) * 2 > cap_) grow();
  Slot* s = slot(key);
  if (s->used) return false;
  *s = Slot{key, value, true};
  ++size_;
  return true;
}

void StrMap::assign(Str key, uint32_t value) {
  if (!insert(key, value)) slot(key)->value = value;
}

}  // namespace vesk::host
