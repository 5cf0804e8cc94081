#include "finding.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::fuzz {

void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n==== vesk fuzz finding: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    // Long details (token streams) are cut; the saved input reproduces them in full.
    const size_t n = detail.size() < 4000 ? detail.size() : 4000;
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(n), detail.data(), n < detail.size() ? " ..." : "");
  }
  std::fflush(stderr);
  std::abort();
}

}  // namespace vesk::fuzz
