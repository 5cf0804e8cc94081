#!/usr/bin/env bash
# Builds the comparison, runs it (time and allocations per span, interleaved), then counts
# the instructions of each case on the instrumented thread with callgrind.
# Usage: tools/bench-runtime/run.sh [--cpus 11-14] [--calls N]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
cpus=""
calls=20000
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --calls) calls="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
cargo build --release --example compare
bin=target/release/examples/compare
"${pin[@]}" "$bin"
echo
echo "instructions per span on the instrumented thread (callgrind)"
out="$(mktemp -d)"
for case in off unsampled bare fields nested export; do
  for side in vesk fastrace; do
    valgrind --tool=callgrind --toggle-collect='*measure_*' --callgrind-out-file="$out/cg.%p" \
      "$bin" callgrind "$case" "$side" "$calls" >/dev/null 2>"$out/log" || { cat "$out/log"; exit 1; }
    total=$(grep -h '^summary:' "$out"/cg.* | awk '{s += $2} END {print s}')
    per=1
    [ "$case" = nested ] && per=11
    spans=$(( (calls + 1000) * per ))
    echo "$case $side $(( total / spans ))"
    rm -f "$out"/cg.*
  done
done
rm -rf "$out"
