// bench-core: throughput of the lexer and of the buffer codec that carries every macro call
// across the `extern "C"` boundary. A benchmark to read, not a test: it prints timings.
//
//   bench-core [MEGABYTES...]     default: 1 10
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/codec.h"
#include "testing/encode_input.h"
#include "testing/lexer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vesk::host::TokenStream;

// A function body of about `bytes` bytes with every kind of token and some nesting.
std::string function_source(size_t bytes) {
  std::string src = "fn generated<'a, T: Clone>(x: &'a [T], n: usize) -> Option<T> {\n";
  const char* stmt =
      "    let v_{i} = x.get(n % 7).cloned().map(|t| (t, 1.5e3f64, \"s\\n\", b'x', 'c'))?;\n"
      "    if n >= 0x10 && n <= 0b1010 { return None; } else { for _ in 0..=n { m!(a, [b]); } }\n";
  // The size is tested before each append, so the source overshoots `bytes` a little; run()
  // therefore divides by the real size. The counter gives each pair of lines its own `v_` name.
  for (size_t i = 0; src.size() < bytes; ++i) {
    std::string s = stmt;
    s.replace(s.find("{i}"), 3, std::to_string(i));
    src += s;
  }
  return src + "    None\n}\n";
}

// A group counts as one tree plus its contents, and its delimiters add nothing: `(a, b)` gives 4,
// for the group, `a`, the comma and `b`.
size_t count_trees(TokenStream s) {
  size_t n = 0;
  for (const auto& t : s) n += 1 + (t.is_group() ? count_trees(t.stream) : 0);
  return n;
}

// A copy made of new trees only (no origins), as a macro that rebuilt every token gives.
TokenStream rebuilt(vesk::host::Arena& arena, TokenStream s) {
  vesk::host::TokenBuilder out(arena);
  out.reserve(s.size());
  for (auto t : s) {
    t.origin = vesk::host::kNoOrigin;
    // The contents are rebuilt before the group is pushed, so origins are cleared at every depth
    // and not just at the top level.
    if (t.is_group()) t.stream = rebuilt(arena, t.stream);
    out.push(t);
  }
  return out.stream();
}

// Wall time of one call. The result of `f` is dropped, so callers store what they need through
// captured variables.
template <typename F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each stage works on the result of the one before it, so the order is fixed: lex, encode the
// input, decode it, then encode the decoded item twice, once as it came and once rebuilt.
void run(double megabytes) {
  const std::string src = function_source(static_cast<size_t>(megabytes * 1024 * 1024));
  vesk::host::LexedSource lexed;
  const double lex_s = seconds([&] { lexed = vesk::host::lex(src); });
  const auto spans = static_cast<uint32_t>(lexed.locations.size());
  std::vector<uint8_t> in;
  const double enc_s = seconds(
      [&] { in = vesk::host::encode_input(vesk::host::wire::Mode::Instrument, {}, lexed.tokens, spans); });
  vesk::host::DecodedInput decoded;
  vesk::host::Arena arena;
  const double dec_s =
      seconds([&] { decoded = *vesk::host::decode_input(arena, in.data(), in.size()); });
  // Taken before rebuilt() runs, because that allocates in the same arena and would inflate the
  // bytes per tree.
  const size_t decoded_bytes = arena.reserved();
  vesk::host::ByteBuffer out;
  const double ref_s =
      seconds([&] { vesk::host::encode_output(arena, decoded.item, decoded, out); });
  // Rebuilding stays outside the timed lambda, so `new_s` covers the encoding alone.
  const TokenStream fresh = rebuilt(arena, decoded.item);
  vesk::host::ByteBuffer out_new;
  const double new_s =
      seconds([&] { vesk::host::encode_output(arena, fresh, decoded, out_new); });
  const double mb = static_cast<double>(src.size()) / (1024.0 * 1024.0);
  const size_t trees = count_trees(lexed.tokens);
  std::printf("%6.1f MB source, %zu token trees, buffer %.1f MB\n", mb, trees,
              static_cast<double>(in.size()) / (1024.0 * 1024.0));
  std::printf("  decoded trees  %8.1f bytes per tree (%.1fx the buffer)\n",
              static_cast<double>(decoded_bytes) / static_cast<double>(trees),
              static_cast<double>(decoded_bytes) / static_cast<double>(in.size()));
  std::printf("  lex            %8.1f ms  %7.1f ms/MB\n", lex_s * 1e3, lex_s * 1e3 / mb);
  std::printf("  encode input   %8.1f ms  %7.1f ms/MB\n", enc_s * 1e3, enc_s * 1e3 / mb);
  std::printf("  decode input   %8.1f ms  %7.1f ms/MB\n", dec_s * 1e3, dec_s * 1e3 / mb);
  std::printf("  encode output  %8.1f ms  %7.1f ms/MB  (unchanged item: %zu bytes of references)\n",
              ref_s * 1e3, ref_s * 1e3 / mb, out.size());
  std::printf("  encode output  %8.1f ms  %7.1f ms/MB  (every tree new: %.1f MB)\n", new_s * 1e3,
              new_s * 1e3 / mb, static_cast<double>(out_new.size()) / (1024.0 * 1024.0));
}

}  // namespace

// Text that is no number becomes 0 through atof and ends in the usage message with exit code 2.
// Sizes are checked one by one as they are reached, so `bench-core 1 x` still measures 1 MB first.
int main(int argc, char** argv) {
  std::vector<double> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {1, 10};
  for (double mb : sizes) {
    if (mb <= 0) {
      std::fprintf(stderr, "usage: bench-core [MEGABYTES...]\n");
      return 2;
    }
    run(mb);
  }
  return 0;
}
