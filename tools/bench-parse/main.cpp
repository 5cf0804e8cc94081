// bench-parse: shows that parsing a function body takes time linear in its size.
//
// Builds a function whose body is about 1 MB and one of about 10 MB from the same mix of
// statements (calls and method chains, `if`/`else`, `match`, loops, closures, struct
// literals, macros, nested blocks, long operator chains), lexes each, and times the complete
// function-item parse (best of several runs, alternating between the bodies). Prints the time
// per megabyte of each and their ratio; exits 1 when the ratio exceeds 1.5 or a body fails to
// parse or to print back.
//
// Usage: bench-parse [runs]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/error.h"
#include "syntax/parse.h"
#include "testing/syntax_entries.h"
#include "testing/to_source.h"
#include "testing/lexer.h"

namespace {

using namespace vesk;

// One group of statements; the body repeats it, numbering the names so no two are alike.
std::string statements(size_t i) {
  const std::string n = std::to_string(i);
  return "    let v" + n + ": Vec<u32> = items.iter().map(|x| x * 2 + " + n +
         ").filter(|&x| x % 3 != 0).collect();\n"
         "    if v" + n + ".len() > 10 && !done { total += v" + n + "[0] as u64; } "
         "else if let Some(first) = v" + n + ".first() { total -= *first as u64; } "
         "else { done = true; }\n"
         "    match state.next(" + n + ")? {\n"
         "        State::Start { id, .. } if id == " + n + " => { count += 1; }\n"
         "        State::Data(ref d) | State::More(ref d) => process(&d.0.1, &mut buf)?,\n"
         "        _ => {}\n"
         "    }\n"
         "    'outer" + n + ": for (k, w) in map.iter_mut().enumerate() {\n"
         "        while let Some(x) = queue.pop() {\n"
         "            if x > k { continue 'outer" + n + "; } *w += x;\n"
         "        }\n"
         "        loop { break 'outer" + n + "; }\n"
         "    }\n"
         "    let p" + n + " = Point { x: 1 + 2 * 3 - 4 / 5 % 6 << 1 | 2 ^ 3 & 4, "
         "y: -(a as i64), ..base };\n"
         "    println!(\"{} {:?}\", v" + n + ".len(), p" + n + ");\n"
         "    let f" + n + " = async move { fetch(&url).await.map_err(Error::from)? };\n"
         "    unsafe { ptr::write(dst.add(" + n + "), src.read()); }\n"
         "    { let inner = [0u8; 16]; buf.extend_from_slice(&inner[..]); }\n";
}

std::string function_of_size(size_t bytes) {
  std::string src = "fn bench(items: &[u32], mut state: S) -> Result<u64, Error> {\n";
  src.reserve(bytes + 4096);
  for (size_t i = 0; src.size() < bytes; ++i) src += statements(i);
  src += "    Ok(total)\n}\n";
  return src;
}

// A lexed body and the best time of its parse so far.
struct Body {
  host::LexedSource lexed;
  double megabytes = 0;
  double seconds = 1e100;
  double tree_bytes_per_token = 0;  // the syntax tree's memory per input token tree
  double per_mb() const { return seconds / megabytes; }
};

Body lex_body(const std::string& src) {
  Body b;
  b.lexed = host::lex(src);
  b.megabytes = static_cast<double>(src.size()) / (1024.0 * 1024.0);
  return b;
}

size_t count_trees(host::TokenStream s) {
  size_t n = 0;
  for (const host::TokenTree& t : s) n += 1 + (t.is_group() ? count_trees(t.stream) : 0);
  return n;
}

// Times one complete function-item parse of `b` into an arena of its own, keeping the best;
// exits on failure.
void time_parse(Body& b, bool check_print) {
  host::Arena arena;
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(b.lexed.tokens, host::Span::call_site(), ctx);
  const auto start = std::chrono::steady_clock::now();
  syntax::Node* item = syntax::parse_item_fn(s);
  if (!item || !s.check_empty()) {
    std::fprintf(stderr, "bench-parse: the body does not parse: %s\n",
                 host::str(ctx.error.message()).c_str());
    std::exit(1);
  }
  const auto stop = std::chrono::steady_clock::now();
  b.seconds = std::min(b.seconds, std::chrono::duration<double>(stop - start).count());
  b.tree_bytes_per_token =
      static_cast<double>(arena.reserved()) / static_cast<double>(count_trees(b.lexed.tokens));
  if (check_print && !host::same_tokens(syntax::print(*item), b.lexed.tokens)) {
    std::fprintf(stderr, "bench-parse: the parsed body does not print back\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Body small = lex_body(function_of_size(1u << 20));
  Body large = lex_body(function_of_size(10u << 20));
  // Runs alternate between the two bodies, so that a busy machine slows both alike.
  for (int run = 0; run < runs; ++run) {
    time_parse(small, run == 0);
    time_parse(large, run == 0);
  }
  const double ratio = large.per_mb() / small.per_mb();
  std::printf("1 MB body:  %6.2f MB parsed in %8.2f ms: %7.2f ms/MB\n", small.megabytes,
              small.seconds * 1e3, small.per_mb() * 1e3);
  std::printf("10 MB body: %6.2f MB parsed in %8.2f ms: %7.2f ms/MB\n", large.megabytes,
              large.seconds * 1e3, large.per_mb() * 1e3);
  std::printf("syntax tree: %.1f bytes per input token tree (1 MB body), %.1f (10 MB body)\n",
              small.tree_bytes_per_token, large.tree_bytes_per_token);
  std::printf("ratio of time per MB (10 MB / 1 MB): %.2f (limit 1.50)\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
