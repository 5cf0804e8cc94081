#!/usr/bin/env bash
# The core's layers, as its includes show them: code generation (expand/) reads the function
# item model (lib/item_fn.h) but no header of the entry layer above it (the rest of lib/),
# and no code the macro is built from (core/src) includes what only tests and tools use
# (core/testing), which the macro's build leaves out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
src="$root/macros/core/src"
failed=0
report() {  # report WHAT LINES: the offending includes, if any
  if [ -n "$2" ]; then
    echo "FAILED: $1"
    echo "$2"
    failed=$((failed + 1))
  fi
}
report "expand/ includes a header of the entry layer" \
  "$(grep -rn '#include "lib/' "$src/expand" | grep -v '#include "lib/item_fn.h"' || true)"
report "core/src includes test-only code" "$(grep -rn '#include "testing/' "$src" || true)"
echo "layering: $((2 - failed)) of 2 rules hold"
test "$failed" = 0
