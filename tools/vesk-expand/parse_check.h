// The parse-check mode: every function item of every Rust file under the given paths goes
// through the complete function-item parse, and printing must give back its very tokens.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vesk::tools {

struct ParseCheckTotals {
  size_t files = 0, functions = 0, failures = 0;
};

// Checks the files (directories are walked for `.rs` files, see `rust_files`),
// writing `path:line:col: message` for each failure to `out`, then the totals line.
ParseCheckTotals parse_check(const std::vector<std::string>& paths, std::ostream& out);

}  // namespace vesk::tools
