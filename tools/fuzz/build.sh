#!/usr/bin/env bash
# Builds the fuzz targets with clang: `build.sh DIR` with libFuzzer and the sanitizers,
# `build.sh DIR coverage` for line coverage (llvm-cov). `build.sh --check` exits 0 when clang
# can link a fuzz target here. run.sh, campaign.sh and coverage.sh call it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Whether clang links a fuzz target here (clang and its fuzzer runtime are installed).
fuzzer_available() {
  command -v clang++ >/dev/null || return 1
  local tmp status=0
  tmp="$(mktemp -d)"
  printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' >"$tmp/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$tmp/t.cpp" -o "$tmp/t" 2>/dev/null || status=1
  rm -rf "$tmp"
  return $status
}

if [ "${1:-}" = "--check" ]; then
  fuzzer_available
  exit
fi
build="$1"
coverage=OFF
[ "${2:-}" = coverage ] && coverage=ON
if ! fuzzer_available; then
  echo "fuzz: clang++ with libFuzzer is required (Debian: apt-get install clang libclang-rt-<version>-dev)" >&2
  exit 2
fi
mkdir -p "$build"
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ_COVERAGE="$coverage" >/dev/null
if ! cmake --build "$build" -j "${JOBS:-$(nproc)}" >"$build/build.log" 2>&1; then
  tail -n 30 "$build/build.log"
  echo "fuzz: building the targets failed (log: $build/build.log)" >&2
  exit 2
fi
