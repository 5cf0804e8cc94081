#include "source_file.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace vesk::tools {

bool read_source(const std::string& path, std::string& text) {
  std::ostringstream buf;
  if (path == "-") {
    buf << std::cin.rdbuf();
    if (std::cin.bad()) return false;
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    buf << in.rdbuf();
    if (in.bad()) return false;
  }
  text = std::move(buf).str();
  return true;
}

}  // namespace vesk::tools
