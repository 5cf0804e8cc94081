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
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = "--check" ]; then
  exec "$here/build.sh" --check
fi
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pipeline boundary parser)
"$here/build.sh" "$build"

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
