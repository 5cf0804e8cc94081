#!/usr/bin/env bash
# A build of vesk-macros on a machine without a usable C++20 compiler fails with one
# message that says what to install: for a compiler that is missing, and for one that does
# not take C++20 (stood in for by forcing an older standard).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="$root/target/build-without-cxx20"
passed=0 failed=0
check() {  # check NAME ENV...: the build must fail with the message
  local name="$1" log="$target/$1.log"
  shift
  mkdir -p "$target"
  if env "$@" cargo build -q -p vesk-macros --manifest-path "$root/Cargo.toml" \
    --target-dir "$target" >"$log" 2>&1; then
    echo "FAILED: $name: the build succeeded"
    failed=$((failed + 1))
  elif grep -q "Install a C++ compiler with C++20 support" "$log" && ! grep -q "panicked" "$log"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name: no clear message"
    tail -n 20 "$log"
    failed=$((failed + 1))
  fi
}
check missing-compiler CXX=vesk-no-such-compiler
check old-standard CXXFLAGS=-std=c++11
echo "build without C++20: $passed passed, $failed failed"
test "$failed" = 0
