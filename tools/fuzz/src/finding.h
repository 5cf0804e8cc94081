// How a fuzz target reports what it found: the message on standard error, then an abort,
// which libFuzzer records as a crash and saves the input for.
#pragma once

#include <string_view>

namespace vesk::fuzz {

[[noreturn]] void finding(std::string_view what, std::string_view detail = {});

}  // namespace vesk::fuzz
