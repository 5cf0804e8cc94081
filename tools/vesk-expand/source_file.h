// Reading source files, and finding the Rust files under a path.
#pragma once

#include <string>
#include <vector>

namespace vesk::tools {

// Reads all of `path` (`-` is standard input) into `text`; false when it cannot be read.
bool read_source(const std::string& path, std::string& text);

// The `.rs` files under `path` in a stable order (`path` itself when it is no directory).
// Directories that cannot be walked are appended to `errors`.
std::vector<std::string> rust_files(const std::string& path, std::vector<std::string>& errors);

// Directories that hold Rust files which are invalid on purpose and are not walked: the
// compiler-output fixtures of test suites, that is `ui`, `compile-fail`, `compile_fail` and
// `fail` directly inside a `tests` directory. A path given on the command line is always
// checked.
bool skipped_directory(const std::string& parent, const std::string& name);

}  // namespace vesk::tools
