#!/usr/bin/env bash
# The benchmark of build, expansion and checking costs; `run.sh --help` lists its options
# and README.md beside this script says what it measures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 -B "$here/bench" "$@"
