#!/usr/bin/env bash
# Runs vesk-otlp's tests against a real Jaeger: builds the Jaeger binary if needed, then runs
# the integration and fault tests, which start Jaeger instances of their own on free loopback
# ports and stop them by their pids. Whatever instance is left when this script ends (a test
# process that was killed, for one) is stopped here by the pid it recorded.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

jaeger="$("$root/tools/jaeger/build.sh" | tail -n 1)"
pids="$(mktemp)"
stop_left_over() {
  while read -r pid; do
    kill -9 "$pid" 2>/dev/null || true
  done <"$pids"
  rm -f "$pids"
}
trap stop_left_over EXIT

# Every request of these tests goes to a loopback address, never through a proxy.
export NO_PROXY="127.0.0.1,localhost" no_proxy="127.0.0.1,localhost"
export VESK_JAEGER_BIN="$jaeger" VESK_JAEGER_PIDS="$pids"
cargo test -p vesk-otlp --test jaeger -- --ignored "$@"
