// Error values: one or more messages, each located by a start and an end span, and their
// rendering as `::core::compile_error!` invocations. An error is a small value whose
// messages live in the call's arena.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"

namespace vesk::host {

struct ErrorMessage {
  Str text;
  Span start, end;
  const ErrorMessage* next = nullptr;
};

class Error {
 public:
  // No error.
  Error() = default;
  Error(Arena& arena, Str message, Span span) : Error(arena, message, span, span) {}
  Error(Arena& arena, Str message, Span start, Span end);

  explicit operator bool() const { return first_ != nullptr; }

  // The messages in order, as a list linked through `next`.
  const ErrorMessage* messages() const { return first_; }
  size_t count() const;
  Str message() const { return first_->text; }
  // The first message's start span joined to its end span.
  Span span() const { return join(first_->start, first_->end); }

  // This error's messages followed by those of `other`, as a new error.
  Error combined(Arena& arena, Error other) const;

  // Each message becomes `::core::compile_error! { "message" }`: the path and `!` carry the
  // start span, the brace group and the literal the end span.
  TokenStream to_compile_error(Arena& arena) const;

 private:
  const ErrorMessage* first_ = nullptr;
};

}  // namespace vesk::host
