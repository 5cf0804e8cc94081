#!/usr/bin/env bash
# Snapshots of expansions: each file below is what `vesk-expand` makes of a source file of
# the tests, kept in the repository so that a change to the generated code shows as a diff
# of these files in review. The check fails when an expansion differs from its snapshot;
#
#   VESK_SNAPSHOTS=overwrite tools/test-extra/snapshots.sh
#
# writes the expansions anew instead (then read `git diff` and commit what is meant).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/release-build.sh"
release_target vesk-expand
tool="$build/vesk-expand"

# snapshot <- source. The strict crate compiles and lints its snapshot (strict_crate/src/lib.rs).
snapshots=(
  "vesk/tests/strict_crate/src/expanded.rs vesk/tests/strict_crate/src/instrumented.rs"
  "vesk/tests/snapshots/async_trait.expanded.rs vesk/tests/async_trait.rs"
)

cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
overwrite=""
[ "${VESK_SNAPSHOTS:-}" = overwrite ] && overwrite=1
failed=0
for pair in "${snapshots[@]}"; do
  read -r snapshot source <<<"$pair"
  {
    echo "// What vesk-expand makes of $(basename "$source"); rewritten by"
    echo "// \`VESK_SNAPSHOTS=overwrite tools/test-extra/snapshots.sh\`, never by hand."
    "$tool" "$source"
  } >"$tmp/expanded.rs"
  if [ -n "$overwrite" ]; then
    mkdir -p "$(dirname "$snapshot")"
    cp "$tmp/expanded.rs" "$snapshot"
    echo "wrote $snapshot"
  elif ! diff -u "$snapshot" "$tmp/expanded.rs" --label "$snapshot" --label "expansion of $source"; then
    failed=$((failed + 1))
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "snapshots: $failed differ from the expansion (VESK_SNAPSHOTS=overwrite rewrites them)"
  exit 1
fi
echo "snapshots: ${#snapshots[@]} match"
