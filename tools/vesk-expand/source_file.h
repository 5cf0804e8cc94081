// Reading a source file, or standard input for `-`.
#pragma once

#include <string>

namespace vesk::tools {

// Reads all of `path` (`-` is standard input) into `text`; false when it cannot be read.
bool read_source(const std::string& path, std::string& text);

}  // namespace vesk::tools
