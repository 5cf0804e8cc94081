// Seeds for the fuzz targets, made from Rust source files:
//
//   fuzz-make-seeds functions OUT FILE...   every function item of the files (at most
//                                           MAX_BYTES long), each with one argument list
//   fuzz-make-seeds items OUT SEED...       the item text of pipeline seeds (parser seeds)
//   fuzz-make-seeds buffers OUT SEED...     pipeline seeds encoded as the binding encodes
//                                           them (boundary seeds)
//
// Files are named by a hash of their contents, so running it again adds nothing twice.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "binding.h"
#include "marked_source.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"
#include "testing/lexer.h"
#include "testing/parse_file.h"
#include "testing/syntax_entries.h"

namespace {

using namespace vesk;

constexpr size_t kMaxBytes = 3000;

// Argument lists as users write them, one given to each function in turn.
const char* const kArgumentLists[] = {
    "",
    "level = \"debug\"",
    "skip_all",
    "skip(self)",
    "err",
    "ret",
    "err, ret",
    "err(Debug), ret(Display)",
    "level = \"trace\", skip_all, fields(cache = vesk::field::Empty)",
    "name = \"custom\", target = \"app::db\"",
    "fields(user.id = id, ?request, %status)",
    "parent = None, follows_from = causes",
    "level = Level::WARN, err(level = \"info\")",
    "ret(level = 1), fields(a.b.c = 1 + 2)",
    "\"span_name\", level = 5",
    "unknown, skip_all, 7",
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_seed(const std::string& dir, const std::string& contents) {
  const std::string name = dir + "/" + std::to_string(std::hash<std::string>{}(contents));
  std::ofstream(name, std::ios::binary) << contents;
}

// Every function item with a body, nested ones included, printed back as source.
void collect_functions(const syntax::Node& node, std::vector<std::string>& out) {
  if (node.kind == syntax::Kind::ItemFn && node.node(syntax::Role::Block)) {
    out.push_back(fuzz::print_source(node.arena(), syntax::print(node)));
  }
  for (const syntax::Child& c : node.children) {
    if (c.node) collect_functions(*c.node, out);
  }
}

int functions(const std::string& out_dir, const std::vector<std::string>& files) {
  size_t written = 0, next_args = 0;
  for (const std::string& path : files) {
    std::vector<std::string> found;
    host::LexedSource lexed;
    try {
      lexed = host::lex(read_file(path));
    } catch (const host::LexError&) {
      continue;
    }
    syntax::ParseContext ctx(*lexed.arena);
    syntax::ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
    const syntax::Node* file = syntax::parse_file(s);
    if (!file || ctx.error) continue;
    collect_functions(*file, found);
    for (const std::string& fn : found) {
      if (fn.size() > kMaxBytes) continue;
      const char* args = kArgumentLists[next_args++ % std::size(kArgumentLists)];
      write_seed(out_dir, std::string(args) + "\n" + fn);
      ++written;
    }
  }
  std::printf("%zu function seeds\n", written);
  return 0;
}

// A pipeline seed split into its argument text and item text.
std::pair<std::string, std::string> split_seed(const std::string& seed) {
  const size_t newline = seed.find('\n');
  if (newline == std::string::npos) return {"", seed};
  return {seed.substr(0, newline), seed.substr(newline + 1)};
}

int items(const std::string& out_dir, const std::vector<std::string>& seeds) {
  for (const std::string& path : seeds) write_seed(out_dir, split_seed(read_file(path)).second);
  return 0;
}

int buffers(const std::string& out_dir, const std::vector<std::string>& seeds) {
  for (const std::string& path : seeds) {
    const auto [args_text, item_text] = split_seed(read_file(path));
    const auto args = fuzz::lex_marked(args_text);
    const auto item = fuzz::lex_marked(item_text);
    if (!args || !item) continue;
    const std::vector<uint8_t> buf = fuzz::encode_call(0, args->tokens, item->tokens).buffer;
    write_seed(out_dir, std::string(buf.begin(), buf.end()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s functions|items|buffers OUT FILE...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], out = argv[2];
  const std::vector<std::string> files(argv + 3, argv + argc);
  if (mode == "functions") return functions(out, files);
  if (mode == "items") return items(out, files);
  if (mode == "buffers") return buffers(out, files);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
