#!/usr/bin/env bash
# Conformance: `vesk-expand --parse-check` over the sources of the real crates pinned in
# tools/corpus. Every file must parse and every function must print back to its own tokens.
# Then the attribute's block form on every impl block and trait of the corpus, with a few
# argument lists: every expansion must parse as items.
# The failures, grouped by message, go to $VESK_CONFORMANCE_SUMMARY (default: beside the
# build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/release-build.sh"
cd "$root"
corpus="$root/tools/corpus"
work="$build/conformance"
mkdir -p "$work"

release_target vesk-expand

# Fetching is a no-op when the crates are in the local registry already.
cargo fetch --locked --manifest-path "$corpus/Cargo.toml" -q
python3 "$corpus/corpus.py" audit "$corpus/Cargo.lock"
cargo metadata --locked --offline --format-version 1 --manifest-path "$corpus/Cargo.toml" \
  >"$work/metadata.json"
mapfile -t dirs < <(python3 "$corpus/corpus.py" dirs "$work/metadata.json")
base="${dirs[0]}"
dirs=("${dirs[@]:1}")
echo "checking ${#dirs[@]} crates: ${dirs[*]}"

start=$(date +%s%N)
status=0
(cd "$base" && "$build/vesk-expand" --parse-check "${dirs[@]}") >"$work/parse-check.log" || status=$?
end=$(date +%s%N)

summary="${VESK_CONFORMANCE_SUMMARY:-$work/failures.txt}"
python3 "$corpus/corpus.py" summary "$work/parse-check.log" "$summary"
if [ "$status" -ne 0 ]; then
  head -n 20 "$work/parse-check.log"
  echo "(all failures by message: $summary)"
fi
ms=$(((end - start) / 1000000))
printf 'parse-check took %d.%01d s\n' $((ms / 1000)) $((ms % 1000 / 100))
tail -n 1 "$work/parse-check.log"

for args in '' 'err, ret, skip(self)' 'skip_all, fields(a.b = 1, c = ?self, %d, e), name = "x"' \
  'level = "nope"'; do
  if ! (cd "$base" && "$build/vesk-expand" --instrument-each --blocks "$args" "${dirs[@]}") \
    >"$work/blocks.log" 2>"$work/blocks.err"; then
    echo "[$args]: block expansions that do not parse:"
    grep ' UNPARSED ' "$work/blocks.log" | cut -c1-300 | head -n 5
    status=1
  fi
  echo "[$args]: $(cat "$work/blocks.err")"
done
exit "$status"
