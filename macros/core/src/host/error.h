// Error values: one or more messages, each located by a start and an end span, and their
// rendering as `::core::compile_error!` invocations.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "host/token.h"

namespace vesk::host {

struct ErrorMessage {
  std::string text;
  Span start, end;
};

// Thrown by parsers and caught by the entry; never crosses the `extern "C"` boundary.
class Error : public std::exception {
 public:
  Error(std::string message, Span span) : Error(std::move(message), span, span) {}
  Error(std::string message, Span start, Span end) {
    messages_.push_back(ErrorMessage{std::move(message), start, end});
  }

  const char* what() const noexcept override { return messages_.front().text.c_str(); }
  const std::vector<ErrorMessage>& messages() const { return messages_; }
  const std::string& message() const { return messages_.front().text; }

  // The first message's start span joined to its end span.
  Span span() const { return join(messages_.front().start, messages_.front().end); }

  // Appends the messages of `other` after this error's own.
  void combine(Error other);

  // Each message becomes `::core::compile_error! { "message" }`: the path and `!` carry the
  // start span, the brace group and the literal the end span.
  TokenStream to_compile_error() const;

 private:
  std::vector<ErrorMessage> messages_;
};

}  // namespace vesk::host
