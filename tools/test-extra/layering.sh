#!/usr/bin/env bash
# The core's layers, as its includes show them. Each folder of core/src may include only its
# own headers and those of the folders below it:
#
#   entry/                  the macro's entry, limits, the `extern "C"` boundary
#   expand/                 code generation
#   attr/   model/          the macro's arguments; the function item model
#   syntax/ quote/          the parser, tree and views; code templates
#   host/                   tokens, arena, errors, the buffer codec
#
# No code the macro is built from (core/src) includes what only tests and tools use
# (core/testing), which the macro's build leaves out; and a folder's `X_parts.h`, what
# several of its files share, is included from that folder alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
src="$root/macros/core/src"

declare -A may_include=(
  [host]="host"
  [syntax]="host syntax"
  [quote]="host quote"
  [attr]="host syntax quote attr"
  [model]="host syntax model"
  [expand]="host syntax quote attr model expand"
  [entry]="host syntax quote attr model expand entry"
)

failed=0 rules=0
report() {  # report WHAT LINES: the offending includes, if any
  rules=$((rules + 1))
  if [ -n "$2" ]; then
    echo "FAILED: $1"
    echo "$2"
    failed=$((failed + 1))
  fi
}

for dir in "$src"/*/; do
  folder="$(basename "$dir")"
  if [ -z "${may_include[$folder]+set}" ]; then
    report "core/src/$folder has no place among the layers (add it to $0)" "$folder"
    continue
  fi
  allowed="$(tr ' ' '|' <<<"${may_include[$folder]}")"
  report "$folder/ includes a header of a layer above it or beside it" \
    "$(grep -rnE '#include "[a-z_]+/' "$dir" | grep -vE "#include \"($allowed)/" || true)"
done
report "core/src includes test-only code" "$(grep -rn '#include "testing/' "$src" || true)"
parts="$(cd "$src" && ls ./*/*_parts.h 2>/dev/null | sed 's#^\./##' || true)"
outside=""
for part in $parts; do
  folder="${part%%/*}"
  outside+="$(grep -rn "#include \"$part\"" "$root/macros/core" "$root/tools" \
    --include='*.cpp' --include='*.h' | grep -v "^$src/$folder/" || true)"
done
report "a folder's _parts.h is included outside its folder" "$outside"
echo "layering: $((rules - failed)) of $rules rules hold"
test "$failed" = 0
