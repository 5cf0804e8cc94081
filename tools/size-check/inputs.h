// The inputs that size-check grows: each family stresses one step of the expansion, and
// makes an input of about `n` units (statements, parameters, names) of the same mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::size_check {

struct Family {
  const char* name;
  const char* step;  // what the family stresses
  uint8_t mode;      // 0 for the macro, 1 for the copy hook (the codec alone)
  std::string (*args)(size_t n);
  std::string (*item)(size_t n);
};

const std::vector<Family>& families();

// An input buffer as the binding writes it, for the argument and item text.
std::vector<uint8_t> buffer_for(uint8_t mode, const std::string& args, const std::string& item);

}  // namespace vesk::size_check
