// Raw buffers at the `extern "C"` boundary. A buffer the binding could have written (for the
// macro, or for the copy and print-back test modes) must be answered with tokens that pass
// every check of the binding. A malformed one must be refused with a failure message, or,
// past the input limits, with the limits' error. Between the two are buffers of sound layout
// holding a token that the binding would not write, such as a character literal of two
// characters or a string with a bare CR (the compiler reports those, but may still hand them
// on): the core may refuse them or answer them, but never with an answer the binding refuses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "finding.h"
#include "input_check.h"

extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace {

using namespace vesk;

using Entry = int (*)(const uint8_t*, size_t, uint8_t**, size_t*) noexcept;

std::vector<uint8_t> call(Entry entry, const uint8_t* data, size_t size) {
  uint8_t* out = nullptr;
  size_t len = 0;
  if (entry(data, size, &out, &len) != 0) fuzz::finding("the core gave no answer");
  std::vector<uint8_t> answer(out, out + len);
  vesk_core_free(out);
  return answer;
}

// `sendable`: the input could come from the binding, for this entry point and mode.
// `rebuilt`: the answer makes every token anew (the copy and print-back hooks), so a token
// of the input that the binding could not have written may come back as one it refuses.
void check(const std::vector<uint8_t>& answer, const fuzz::InputVerdict& in, bool sendable,
           bool rebuilt) {
  host::Arena arena;
  const fuzz::Answer a =
      fuzz::decode_answer(arena, answer, {}, in.trees, in.spans);
  using Kind = fuzz::Answer::Kind;
  if (a.kind == Kind::Malformed && (sendable || !rebuilt)) {
    fuzz::finding("the binding would refuse the answer", a.text);
  }
  if (a.kind == Kind::Failure && sendable) {
    fuzz::finding("a failure for a buffer the binding could write", a.text);
  }
  if (a.kind == Kind::Failure && a.text.empty()) fuzz::finding("a refusal without a message");
  // A buffer out of layout is refused; past the limits, the limits' error comes first.
  const bool over_limits = in.depth > 4096 || in.trees > (size_t{1} << 20);
  if (a.kind == Kind::Tokens && !in.well_formed && !(in.layout_ok && over_limits)) {
    fuzz::finding("a malformed buffer was answered with tokens");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputVerdict in = fuzz::judge_input(data, size);
  check(call(vesk_core_expand, data, size), in, in.sendable && in.mode == 0, false);
  // The copy (1) and print-back (4) test modes answer with tokens too; 2 and 3 fail on purpose.
  if (in.mode == 1 || in.mode == 4) {
    check(call(vesk_core_expand_test_mode, data, size), in, in.sendable, true);
  }
  return 0;
}
