// Error values: one or more messages, each located by a start and an end span, and their
// rendering as `::core::compile_error!` invocations. An error is a small value whose
// messages live in the call's arena.
//
// How failure travels in the core: a function that can fail returns its error. A check
// returns an Error, empty when all is well; a function that makes something returns a
// Result, the thing or the error. Inside the parser a failure is recorded in the parse
// context instead (syntax/parse_stream.h), and the function that calls the parser from
// outside returns the recorded error. A bug of the core itself is no error value but an
// InternalError (host/internal.h).
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/internal.h"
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

// A value, or the error that kept it from being made. `T` is a trivially copyable record.
template <class T>
class Result {
 public:
  Result(const T& value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  // `error` is not empty: a failure must say why.
  Result(Error error) : error_(error) {  // NOLINT(google-explicit-constructor)
    if (!error_) internal_error("a failure without its error");
  }

  // True when the value was made.
  explicit operator bool() const { return !error_; }
  const T& operator*() const { return value_; }
  T& operator*() { return value_; }
  const T* operator->() const { return &value_; }
  T* operator->() { return &value_; }
  const Error& error() const { return error_; }

 private:
  T value_ = T();
  Error error_;
};

}  // namespace vesk::host
