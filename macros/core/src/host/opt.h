// An optional value for the core's trivially copyable records (no destructor runs).
#pragma once

namespace vesk::host {

template <class T>
class Opt {
 public:
  Opt() = default;
  Opt(const T& value) : has_(true), value_(value) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return has_; }
  const T& operator*() const { return value_; }
  T& operator*() { return value_; }
  const T* operator->() const { return &value_; }
  T* operator->() { return &value_; }
  // The value, made default when absent.
  T& emplace() {
    has_ = true;
    value_ = T();
    return value_;
  }
  void reset() { has_ = false; }

 private:
  bool has_ = false;
  T value_ = T();
};

}  // namespace vesk::host
