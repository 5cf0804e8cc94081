#!/usr/bin/env bash
# size-check: every step of the expansion near-linear in its input (time per token at two
# sizes), the peak heap per input token and per buffer byte, the memory at the extremes, and
# the message that refuses an input past each limit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/release-build.sh"
release_target size-check
"$build/size-check" 3
