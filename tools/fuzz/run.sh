#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# without recovery) and runs each for SECONDS (default 60): first once over its regression
# inputs, then fuzzing from its corpus and the hand-written seeds. Any finding fails the run
# and is printed with the command that reproduces it.
#
#   ./tools/fuzz/run.sh [SECONDS] [TARGET...]     targets: pipeline boundary parser (all)
#   ./tools/fuzz/run.sh --check                   exit 0 when clang can build fuzz targets
#
# The corpora in the repository stay as they are; each run works on a copy under the build
# directory (VESK_FUZZ_BUILD_DIR, default target/fuzz).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VESK_FUZZ_BUILD_DIR:-$root/target/fuzz}"
jobs="${JOBS:-$(nproc)}"

# Whether clang links a fuzz target here (clang and its fuzzer runtime are installed).
fuzzer_available() {
  command -v clang++ >/dev/null || return 1
  local tmp
  tmp="$(mktemp -d)"
  printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' >"$tmp/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$tmp/t.cpp" -o "$tmp/t" 2>/dev/null
  local status=$?
  rm -rf "$tmp"
  return $status
}

if [ "${1:-}" = "--check" ]; then
  fuzzer_available
  exit
fi
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pipeline boundary parser)

if ! fuzzer_available; then
  echo "fuzz: clang++ with libFuzzer is required (Debian: apt-get install clang libclang-rt-<version>-dev)" >&2
  exit 2
fi
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
  tail -n 30 "$build/build.log"
  echo "fuzz: building the targets failed" >&2
  exit 2
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Per target: the longest input mutated, and the inputs it starts from.
max_len() { case "$1" in boundary) echo 16384 ;; *) echo 8192 ;; esac; }
seed_corpus() {  # TARGET DIR: the corpus of the repository and the hand-written seeds
  local target="$1" dir="$2"
  cp "$here/corpus/$target/"* "$dir/" 2>/dev/null || true
  case "$target" in
    pipeline) cp "$here/seeds/"* "$dir/" ;;
    parser) "$build/fuzz-make-seeds" items "$dir" "$here/seeds/"* ;;
    boundary) "$build/fuzz-make-seeds" buffers "$dir" "$here/seeds/"* ;;
  esac
}

# Shows a finding: what went wrong, the input, and the command that reproduces it. The
# input is the unit libFuzzer wrote, or, for a run over given files, the last one it ran.
report() {  # TARGET LOG
  local target="$1" log="$2" input
  input="$({ grep -o "Test unit written to [^ ]*" "$log" || true; } | tail -n 1 | sed 's/Test unit written to //')"
  [ -n "$input" ] || input="$({ grep -o "^Running: .*" "$log" || true; } | tail -n 1 | sed 's/^Running: //')"
  echo "---- fuzz-$target found a problem:"
  { grep -E -A3 "==== vesk fuzz finding|ERROR: (Address|Leak)Sanitizer|runtime error|ERROR: libFuzzer" "$log" || true; } | head -n 12
  if [ -n "$input" ] && [ -f "$input" ]; then
    echo "reproduce with: $build/fuzz-$target $input"
    echo "the input ($(wc -c <"$input") bytes, non-printing characters shown as ^X / M-X):"
    head -c 2000 "$input" | cat -v
    echo
  fi
  echo "(full log: $log)"
}

status=0
for target in "${targets[@]}"; do
  bin="$build/fuzz-$target"
  work="$build/work/$target"
  findings="$build/findings/$target"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  seed_corpus "$target" "$work"
  log="$build/$target.log"

  # Every regression input once, whole (fuzzing would cut them to max_len).
  if compgen -G "$here/regressions/$target/*" >/dev/null; then
    if ! "$bin" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/" \
        "$here/regressions/$target/"* >"$log" 2>&1; then
      report "$target" "$log"
      status=1
      continue
    fi
  fi

  start=$(date +%s)
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
      -dict="$here/rust.dict" -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs=$(grep -o "stat::number_of_executed_units: *[0-9]*" "$log" | grep -o "[0-9]*$" || echo "?")
    cov=$(grep -o "cov: [0-9]*" "$log" | tail -n 1 | grep -o "[0-9]*" || echo "?")
    rss=$(grep -o "stat::peak_rss_mb: *[0-9]*" "$log" | grep -o "[0-9]*$" || echo "?")
    echo "fuzz-$target: no finding in $(($(date +%s) - start)) s, $runs runs, $cov edges covered, peak RSS $rss MB"
  else
    report "$target" "$log"
    status=1
  fi
done
exit "$status"
