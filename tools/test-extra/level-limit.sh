#!/usr/bin/env bash
# The compile-time level limit in a release build: the program of
# vesk/tests/level_limit_crate, built with `vesk/release_max_level_info`, records only its
# INFO spans and events, and its binary holds none of the names of its debug span, debug
# event and debug function: the optimiser removed them with the branches that used them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
crate=vesk-level-limit-crate
cargo build -q --release -p "$crate" --features vesk/release_max_level_info
binary="$(cargo metadata -q --format-version 1 --no-deps | python3 -c 'import json, sys; print(json.load(sys.stdin)["target_directory"])')/release/$crate"
"$binary"

failed=0
for name in limit_probe_debug_span limit_probe_debug_span_field limit_probe_debug_fn_span \
  limit_probe_debug_field limit_probe_debug_event_field limit_probe_debug_message; do
  if grep -qa "$name" "$binary"; then
    echo "the release binary still holds \"$name\", which the limit should have removed" >&2
    failed=1
  fi
done
# What the limit lets through is there, so the search can find names.
for name in limit_probe_info_fn_span limit_probe_info_span limit_probe_info_message; do
  if ! grep -qa "$name" "$binary"; then
    echo "the release binary lacks \"$name\", which it records" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "the release binary holds no name of what the limit removed"
exit "$failed"
