// vesk-expand: the C++ core on Rust files, without a compiler.
//
//   vesk-expand FILE              the file with every instrumented function expanded
//   vesk-expand --tokens FILE     the file's tokens printed back
//   vesk-expand --token-list FILE the file's tokens listed one a line (see token_list.h)
//   vesk-expand --parse-check PATH...
//                                 every function of every .rs file under PATH through the
//                                 function-item parse and printed back
//   vesk-expand --instrument-each ARGS PATH...
//                                 every function of every .rs file under PATH through the
//                                 macro with the argument list ARGS, one line each with the
//                                 spans of the tokens (see instrument_each.h)
//   vesk-expand --instrument-each --blocks ARGS PATH...
//                                 the same for every impl block and trait definition, each
//                                 expansion checked to parse; exits 1 when one does not
// FILE may be `-` for standard input.
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "expand_mode.h"
#include "instrument_each.h"
#include "parse_check.h"
#include "rust_printer.h"
#include "source_file.h"
#include "testing/lexer.h"
#include "token_list.h"

namespace {

constexpr const char* kUsage =
    "usage: vesk-expand [--tokens | --token-list] FILE|-\n"
    "       vesk-expand --parse-check PATH...\n"
    "       vesk-expand --instrument-each [--blocks] ARGS PATH...\n";

// Lexes the file, reporting failures as `path:line:col: message`.
bool lex_file(const std::string& path, vesk::host::LexedSource& out) {
  std::string text;
  if (!vesk::tools::read_source(path, text)) {
    std::cerr << path << ": cannot read the file\n";
    return false;
  }
  try {
    out = vesk::host::lex(text);
    return true;
  } catch (const vesk::host::LexError& e) {
    std::cerr << path << ':' << e.at.line << ':' << e.at.column << ": " << e.message << '\n';
    return false;
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    std::cerr << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--parse-check") {
    if (args.size() < 2) {
      std::cerr << kUsage;
      return 2;
    }
    args.erase(args.begin());
    return vesk::tools::parse_check(args, std::cout).failures == 0 ? 0 : 1;
  }
  if (args[0] == "--instrument-each") {
    const bool blocks = args.size() > 1 && args[1] == "--blocks";
    if (blocks) args.erase(args.begin() + 1);
    if (args.size() < 3) {
      std::cerr << kUsage;
      return 2;
    }
    const std::vector<std::string> paths(args.begin() + 2, args.end());
    size_t unparsed = 0;
    try {
      if (blocks) {
        const size_t n = vesk::tools::instrument_each_block(args[1], paths, std::cout, unparsed);
        std::cerr << "vesk-expand: " << n << " blocks, " << unparsed
                  << " of them expanded to something that does not parse\n";
      } else {
        vesk::tools::instrument_each(args[1], paths, std::cout);
      }
    } catch (const vesk::host::LexError& e) {
      std::cerr << "vesk-expand: the argument list does not lex: " << e.message << '\n';
      return 2;
    }
    return unparsed == 0 ? 0 : 1;
  }
  const bool tokens_only = args[0] == "--tokens";
  const bool token_list = args[0] == "--token-list";
  if (tokens_only || token_list) args.erase(args.begin());
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& path = args[0];
  vesk::host::LexedSource src;
  if (!lex_file(path, src)) return 1;
  if (tokens_only) {
    std::cout << vesk::tools::print_rust(src.tokens);
    return 0;
  }
  if (token_list) {
    std::cout << vesk::tools::token_list(src.tokens);
    return 0;
  }
  std::vector<vesk::tools::ExpandNote> notes;
  const vesk::host::TokenStream out =
      vesk::tools::expand_instrumented(*src.arena, src.tokens, notes);
  std::set<std::string> shown;  // macro output is searched again: one note per place
  for (const auto& n : notes) {
    const vesk::host::SourceLocation at = src.location(n.span);
    std::string line = path + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) +
                       ": note: " + n.message;
    if (shown.insert(line).second) std::cerr << line << '\n';
  }
  std::cout << vesk::tools::print_rust(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vesk-expand: " << e.what() << '\n';
    return 2;
  }
}
