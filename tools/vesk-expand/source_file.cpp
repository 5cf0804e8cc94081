/*
 * Turns a path into a sorted list of Rust files, and loads one file whole into a string. The walk
 * asks `skipped_directory` about directories it meets below the start, so the starting path itself
 * is not filtered. Returned paths can go straight to `read_source`.
 */
#include "source_file.h"

#include <algorithm>
#include <filesystem>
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
    // Only the input stream is tested: inserting an empty file sets failbit on `buf`, yet it still
    // counts as read, with empty text.
    if (in.bad()) return false;
  }
  text = std::move(buf).str();
  return true;
}

namespace fs = std::filesystem;

bool skipped_directory(const std::string& parent, const std::string& name) {
  if (parent != "tests") return false;
  return name == "ui" || name == "compile-fail" || name == "compile_fail" || name == "fail";
}

std::vector<std::string> rust_files(const std::string& path, std::vector<std::string>& errors) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    // A missing path lands here too, so its failure shows up when it is read.
    files.push_back(path);
    return files;
  }
  fs::recursive_directory_iterator it(path, ec), end;
  if (ec) errors.push_back(path);
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    if (e.is_directory(ec)) {
      if (skipped_directory(e.path().parent_path().filename().string(),
                            e.path().filename().string())) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (e.path().extension() == ".rs" && e.is_regular_file(ec)) files.push_back(e.path().string());
  }
  if (ec) errors.push_back(path);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vesk::tools
