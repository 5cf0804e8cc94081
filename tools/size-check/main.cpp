// size-check: how the core's time and memory grow with its input.
//
// Each input family (inputs.cpp) stresses one step of the expansion. Every family is run at
// two sizes, the larger 8 times the smaller, through the `extern "C"` entry; the runs
// alternate between the sizes (best of several), so a busy machine slows both alike. For
// each family it prints the time per input token at both sizes and their ratio, and the peak
// heap of the larger call per input token and per byte of the input buffer (memory freed
// stays in the process, so that page faults do not weigh on one size more than the other).
// A body close to
// the token limit and a forged buffer whose counts claim far more trees than it holds show
// the memory at the extremes; inputs past each limit (tokens, nesting, warnings) show the
// message that refuses them.
//
// Exits 1 when a ratio of time per token passes 3.0 (a step quadratic in its input gives
// about 8; linear ones measure 1.0 to 1.8, the larger inputs paying more cache misses) or
// the peak heap of a call passes kMaxHeapPerBufferByte times its buffer.
//
// Usage: size-check [runs] [family... | extremes]   (default: 5 runs, every family and the
// extremes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "heap.h"
#include "host/arena.h"
#include "host/codec.h"
#include "inputs.h"
#include "attr/args.h"
#include "entry/limits.h"
#include "testing/encode_input.h"

extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" int vesk_core_expand_test_mode(const uint8_t* in, size_t in_len, uint8_t** out,
                                          size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace {

using namespace vesk;
using namespace vesk::size_check;

constexpr double kMaxTimeRatio = 3.0;
// The core's arena holds 90 to 470 bytes per input token today, 7 to 47 per buffer byte
// (a body costs the least, many small parameters the most); this bound catches growth
// beyond that (many small parameters once took 94 per buffer byte, a body 34, a megabyte of
// unrecognised arguments 190).
constexpr double kMaxHeapPerBufferByte = 70.0;
// An impl block's small functions expand to ten times their own tokens and more, all in one
// call: its memory follows the output, bounded by entry::kMaxBlockExpansion.
constexpr double kMaxBlockHeapPerBufferByte = 250.0;

struct Call {
  std::vector<uint8_t> buffer;
  size_t tokens = 0;
  double seconds = 1e100;  // best so far
  size_t peak_heap = 0;    // of the last call, above what was live before it
  bool failed = false;     // the answer was an internal failure
  bool keep_answer = false;
  std::string answer;      // the answer's bytes, when kept
};

Call make_call(uint8_t mode, const std::string& args, const std::string& item) {
  Call c;
  c.buffer = buffer_for(mode, args, item);
  host::Arena arena;
  const host::Result<host::InputShape> shape =
      host::measure_input(arena, c.buffer.data(), c.buffer.size());
  c.tokens = shape ? shape->trees : 0;
  return c;
}

void run(Call& c, uint8_t mode) {
  uint8_t* out = nullptr;
  size_t len = 0;
  const size_t before = heap_live();
  reset_heap_peak();
  const auto start = std::chrono::steady_clock::now();
  const int status = (mode == 0 ? vesk_core_expand : vesk_core_expand_test_mode)(
      c.buffer.data(), c.buffer.size(), &out, &len);
  const auto stop = std::chrono::steady_clock::now();
  c.peak_heap = heap_peak() - before;
  c.seconds = std::min(c.seconds, std::chrono::duration<double>(stop - start).count());
  c.failed = status != 0 || len == 0 || out[0] != 0;
  if (c.keep_answer && out != nullptr) c.answer.assign(reinterpret_cast<const char*>(out), len);
  vesk_core_free(out);
}

// The string literals of an answer that start with `prefix`, without their quotes. A literal
// travels as its source text, so the messages can be read from the answer's bytes.
std::vector<std::string> messages_in(const std::string& answer, const std::string& prefix) {
  std::vector<std::string> found;
  const std::string opening = "\"" + prefix;
  for (size_t at = answer.find(opening); at != std::string::npos; at = answer.find(opening, at + 1)) {
    const size_t end = answer.find('"', at + 1);
    if (end == std::string::npos) break;
    found.push_back(answer.substr(at + 1, end - at - 1));
  }
  return found;
}

// One input past a limit: it must be answered (not fail inside the core) with exactly one
// message that starts with `prefix`, within the heap bound. Prints the message.
bool refused_past_limit(const char* what, Call& c, const std::string& prefix, size_t messages) {
  c.keep_answer = true;
  run(c, 0);
  const std::vector<std::string> found = messages_in(c.answer, prefix);
  const bool ok = !c.failed && found.size() == messages &&
                  c.peak_heap < kMaxHeapPerBufferByte * c.buffer.size();
  std::printf("%s: %.1f MB buffer, %.2f s, peak heap %.0f MB, %zu message%s, the last:\n  %s\n",
              what, c.buffer.size() / 1048576.0, c.seconds, c.peak_heap / 1048576.0, found.size(),
              found.size() == 1 ? "" : "s", found.empty() ? "(none)" : found.back().c_str());
  if (!ok) std::printf("  ^ expected %zu such message%s\n", messages, messages == 1 ? "" : "s");
  return ok;
}

double per_token_us(const Call& c) { return c.seconds * 1e6 / static_cast<double>(c.tokens); }

// Units per family for the smaller input, so that each has some 50,000 to 100,000 tokens:
// past the sizes where the caches still hold much of the work, which would make the smaller
// input look faster per token than it is.
size_t small_units(const Family& f) {
  const std::string name = f.name;
  if (name == "parameters" || name == "skips" || name == "custom fields") return 12000;
  if (name == "unrecognised args") return 40000;
  if (name == "inner async fns") return 4000;
  if (name == "operator chain") return 40000;
  if (name == "impl block") return 400;  // the larger stays within the block's limit
  return 3200;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  keep_freed_memory();
  const std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  auto chosen = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  bool ok = true;
  std::printf("%-18s %9s %9s %8s %8s %7s %8s %7s  %s\n", "family", "tokens", "tokens", "us/tok",
              "us/tok", "ratio", "heap/tok", "heap/B", "step");
  for (const Family& f : families()) {
    if (!chosen(f.name)) continue;
    const size_t n = small_units(f);
    Call small = make_call(f.mode, f.args(n), f.item(n));
    Call large = make_call(f.mode, f.args(8 * n), f.item(8 * n));
    run(large, f.mode);  // maps the memory that the timed runs use
    large.seconds = 1e100;
    for (int r = 0; r < runs; ++r) {
      run(small, f.mode);
      run(large, f.mode);
    }
    const double ratio = per_token_us(large) / per_token_us(small);
    const double per_tok = static_cast<double>(large.peak_heap) / static_cast<double>(large.tokens);
    const double per_byte = static_cast<double>(large.peak_heap) / static_cast<double>(large.buffer.size());
    std::printf("%-18s %9zu %9zu %8.3f %8.3f %7.2f %8.0f %7.1f  %s\n", f.name, small.tokens,
                large.tokens, per_token_us(small), per_token_us(large), ratio, per_tok, per_byte,
                f.step);
    if (small.failed || large.failed) {
      std::printf("  ^ the core answered with an internal failure\n");
      ok = false;
    }
    const bool block = std::string(f.name) == "impl block";
    if (ratio > kMaxTimeRatio ||
        per_byte > (block ? kMaxBlockHeapPerBufferByte : kMaxHeapPerBufferByte)) {
      ok = false;
    }
  }

  if (!chosen("extremes")) return ok ? 0 : 1;
  // The extremes, one call each.
  const Family& body = families().front();
  size_t units = 1000;
  Call big = make_call(0, "", body.item(units));
  units = units * (entry::kMaxInputTokens - 1000) / big.tokens;
  big = make_call(0, "", body.item(units));
  run(big, 0);
  std::printf("\nbody near the token limit: %zu tokens, %.1f MB buffer, %.2f s, peak heap %.0f MB:"
              " %.0f bytes per token, %.1f per buffer byte\n",
              big.tokens, big.buffer.size() / 1048576.0, big.seconds, big.peak_heap / 1048576.0,
              static_cast<double>(big.peak_heap) / big.tokens,
              static_cast<double>(big.peak_heap) / big.buffer.size());
  ok = ok && !big.failed && big.peak_heap < kMaxHeapPerBufferByte * big.buffer.size();

  // 4,000 nested groups, each claiming 2^20 - 1 trees: a buffer of 72 KB.
  Call forged;
  forged.buffer = {'V', 'S', 'K', '1', 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 4000; ++i) {
    forged.buffer.insert(forged.buffer.end(), {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0x0f, 0});
  }
  forged.tokens = 4000;
  run(forged, 0);
  std::printf("forged counts: %.0f KB buffer claiming 2^20 trees per group, refused with a peak"
              " heap of %.0f KB (%.1f per buffer byte)\n",
              forged.buffer.size() / 1024.0, forged.peak_heap / 1024.0,
              static_cast<double>(forged.peak_heap) / forged.buffer.size());
  ok = ok && forged.failed && forged.peak_heap < kMaxHeapPerBufferByte * forged.buffer.size();

  // Past each limit of the input, the answer is the message that says which one.
  std::printf("\n");
  units = units * (entry::kMaxInputTokens + 2000) / big.tokens;
  Call too_big = make_call(0, "", body.item(units));
  ok = refused_past_limit("a body past the token limit", too_big, "too many tokens", 1) && ok;
  Call too_deep;
  too_deep.buffer = host::nested_function_input(entry::kMaxInputNesting + 1);
  ok = refused_past_limit("delimiters nested one level past the limit", too_deep,
                          "nesting too deep", 1) && ok;
  const Family& args = *std::find_if(families().begin(), families().end(), [](const Family& f) {
    return std::string(f.name) == "unrecognised args";
  });
  Call unrecognised = make_call(0, args.args(100000), args.item(1));
  ok = refused_past_limit("100,000 unrecognised arguments", unrecognised, "found unrecognized",
                          attr::kMaxWarnings) && ok;

  const Family& block = *std::find_if(families().begin(), families().end(), [](const Family& f) {
    return std::string(f.name) == "impl block";
  });
  Call big_block = make_call(0, block.args(1), block.item(8000));
  ok = refused_past_limit("an impl block of 8,000 members", big_block, "too much to expand", 1) &&
       ok;

  std::printf("\nlimits: time ratio %.1f, peak heap %.0f bytes per buffer byte: %s\n",
              kMaxTimeRatio, kMaxHeapPerBufferByte, ok ? "within" : "EXCEEDED");
  return ok ? 0 : 1;
}
