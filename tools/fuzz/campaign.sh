#!/usr/bin/env bash
# A long fuzzing campaign: each target for MINUTES (default 30) with WORKERS processes
# (default 4) that share one growing corpus, all targets at the same time, at low priority.
# Ends with the figures per target: executions, edges and features covered, corpus size,
# peak memory of a worker, and every finding with its reproducer.
#
#   ./tools/fuzz/campaign.sh [MINUTES] [WORKERS] [TARGET...]
#   ./tools/fuzz/campaign.sh --report [TARGET...]    the figures of the last campaign again
#
# More seeds: VESK_FUZZ_EXTRA_SOURCES="dir ..." adds every function of the Rust files
# under those directories (for example the crates that tools/corpus pins) to the start.
# Line coverage of the core afterwards: ./tools/fuzz/coverage.sh target/fuzz/campaign.
# Work and results stay in target/fuzz/campaign/<target>.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

report_only=0
if [ "${1:-}" = "--report" ]; then
  report_only=1
  shift
else
  minutes="${1:-30}"
  workers="${2:-4}"
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] && shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pipeline boundary parser)
out="$build/campaign"

# The figures of one target's campaign, and its findings; fails when there are any.
summarise() {  # TARGET
  local target="$1" dir="$out/$1" execs=0 n log inited rss_kb found f
  for log in "$dir/logs"/fuzz-*.log; do
    n=$({ grep -o "stat::number_of_executed_units: *[0-9]*" "$log" || true; } | grep -o "[0-9]*$" || true)
    execs=$((execs + ${n:-0}))
  done
  # The coverage of the whole corpus, read back once.
  inited=$("$build/fuzz-$target" -runs=0 -max_len="$(max_len "$target")" "$dir/corpus" 2>&1 |
    { grep -o "INITED cov: [0-9]* ft: [0-9]* corp: [0-9]*" || true; } | tail -n 1)
  # GNU time writes a line about a non-zero exit before the figure.
  rss_kb=$({ grep -x "[0-9]*" "$dir/peak_rss_kb" 2>/dev/null || echo 0; } | tail -n 1)
  found=$(ls "$dir/findings" | wc -l)
  echo "fuzz-$target: $(cat "$dir/setup" 2>/dev/null), $execs executions, ${inited#INITED } inputs," \
    "peak RSS of a worker $((rss_kb / 1024)) MB, $found findings"
  for f in "$dir/findings"/*; do
    [ -e "$f" ] || continue
    echo "  finding: $f"
    echo "  reproduce with: $build/fuzz-$target $f"
  done
  if [ "$found" -gt 0 ]; then
    { grep -h -A3 -E "==== vesk fuzz finding|ERROR: (Address|Leak)Sanitizer|runtime error|ERROR: libFuzzer" "$dir/logs"/fuzz-*.log || true; } | head -n 20
    return 1
  fi
}

if [ "$report_only" = 1 ]; then
  status=0
  for target in "${targets[@]}"; do summarise "$target" || status=1; done
  exit "$status"
fi
"$here/build.sh" "$build"

extra_seeds() {  # DIR: functions of the extra sources as pipeline seeds
  [ -n "${VESK_FUZZ_EXTRA_SOURCES:-}" ] || return 0
  # shellcheck disable=SC2086
  find $VESK_FUZZ_EXTRA_SOURCES -name '*.rs' -size -200k -print0 |
    xargs -0 -r -n 200 "$build/fuzz-make-seeds" functions "$1" >/dev/null
}

pids=()
for target in "${targets[@]}"; do
  dir="$out/$target"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs" "$dir/extra"
  seed_corpus "$target" "$dir/corpus"
  extra_seeds "$dir/extra"
  case "$target" in
    pipeline) find "$dir/extra" -type f -exec cp -t "$dir/corpus" {} + ;;
    parser) find "$dir/extra" -type f -print0 | xargs -0 -r -n 500 "$build/fuzz-make-seeds" items "$dir/corpus" ;;
    boundary) find "$dir/extra" -type f -print0 | xargs -0 -r -n 500 "$build/fuzz-make-seeds" buffers "$dir/corpus" ;;
  esac
  echo "$workers workers x $minutes min from $(ls "$dir/corpus" | wc -l) inputs" >"$dir/setup"
  echo "fuzz-$target: $(cat "$dir/setup")"
  # Each worker writes fuzz-<n>.log in the current directory; GNU time records the largest
  # resident set of any of them.
  (
    cd "$dir/logs"
    nice -n 15 /usr/bin/time -f "%M" -o "$dir/peak_rss_kb" \
      "$build/fuzz-$target" -jobs="$workers" -workers="$workers" \
      -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -dict="$here/rust.dict" \
      -artifact_prefix="$dir/findings/" -print_final_stats=1 "$dir/corpus" >"$dir/driver.log" 2>&1 || true
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
for target in "${targets[@]}"; do summarise "$target" || status=1; done
exit "$status"
