#!/usr/bin/env bash
# The attribute under rust-analyzer's proc-macro server, the one the IDE runs: every case of
# tools/ide-check/cases.rs is expanded by rustc (which records what it handed the attribute
# and what came back) and by the toolchain's rust-analyzer-proc-macro-srv in both span modes,
# and the tokens, spans and errors must agree; inputs of half-typed code must come back with
# their bodies. Without the server in the toolchain the check says so and passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
cargo build --quiet -p vesk-ide-check
"${CARGO_TARGET_DIR:-$root/target}/debug/vesk-ide-check"
