#!/usr/bin/env bash
# Line coverage of the core (macros/core/src) reached by the fuzz targets' corpora: builds the
# targets for llvm-cov, runs each once over its inputs, and prints the report per file and
# in total.
#
#   ./tools/fuzz/coverage.sh [CAMPAIGN_DIR]
#
# Without an argument the corpora of the repository (with the seeds and regression inputs)
# are read; with target/fuzz/campaign, the corpora a campaign grew.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
campaign="${1:-}"
cov_build="$build-coverage"
"$here/build.sh" "$cov_build" coverage
version="$(clang++ --version | grep -o 'version [0-9]*' | grep -o '[0-9]*' | head -n 1)"
profdata="$(command -v "llvm-profdata-$version" || command -v llvm-profdata)"
llvm_cov="$(command -v "llvm-cov-$version" || command -v llvm-cov)"

profiles="$cov_build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in pipeline boundary parser; do
  inputs="$cov_build/inputs/$target"
  rm -rf "$inputs"
  mkdir -p "$inputs"
  if [ -n "$campaign" ]; then
    find "$campaign/$target/corpus" -type f -exec cp -t "$inputs" {} +
  else
    build="$cov_build" seed_corpus "$target" "$inputs"
    cp "$here/regressions/$target/"* "$inputs/" 2>/dev/null || true
  fi
  LLVM_PROFILE_FILE="$profiles/$target.profraw" "$cov_build/fuzz-$target" -runs=0 \
    -max_len=1000000 "$inputs" >"$cov_build/$target.log" 2>&1
  objects+=(-object "$cov_build/fuzz-$target")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
"$llvm_cov" report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "$root/macros/core/src"
