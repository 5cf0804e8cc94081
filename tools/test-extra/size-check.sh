#!/usr/bin/env bash
# size-check: every step of the expansion near-linear in its input (time per token at two
# sizes), the peak heap per input token and per buffer byte, the memory at the extremes, and
# the message that refuses an input past each limit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VESK_BUILD_DIR:-$root/target/cmake}/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
cmake --build "$build" --target size-check >/dev/null
"$build/size-check" 3
