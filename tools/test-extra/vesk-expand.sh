#!/usr/bin/env bash
# vesk-expand on its fixtures (tools/vesk-expand/tests): the token printer, the expansion
# mode and the parse-check mode, through the real executable.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/release-build.sh"
release_target vesk-expand
tool="$build/vesk-expand"
cd "$root/tools/vesk-expand/tests"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...: the command must succeed
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
count() { grep -cF -- "$1" "$2" || true; }

# --tokens prints every token kind back as text that lexes to the same tokens.
"$tool" --tokens tokens.rs >"$tmp/tokens.out"
check "tokens: printed as expected" diff -u tokens.expected "$tmp/tokens.out"
"$tool" --tokens - <"$tmp/tokens.out" >"$tmp/tokens.again"
check "tokens: printing is a fixed point" cmp -s "$tmp/tokens.out" "$tmp/tokens.again"
"$tool" --token-list tokens.rs >"$tmp/list.source"
"$tool" --token-list "$tmp/tokens.out" >"$tmp/list.printed"
check "tokens: the printed text lexes to the very tokens, spacing included" \
  diff -u "$tmp/list.source" "$tmp/list.printed"
check "tokens: unterminated literal fails with its position" \
  bash -c "! '$tool' --tokens parse_check/bad_lex.rs 2>'$tmp/err' && grep -qx 'parse_check/bad_lex.rs:3:13: unterminated string literal' '$tmp/err'"

# Expansion: each instrumented function goes through the macro and loses the attribute;
# the other attributes stay, macro definitions and other attributes are not touched.
check "expand: exit 0" bash -c "'$tool' expand.rs >'$tmp/expand.out' 2>/dev/null"
"$tool" --tokens "$tmp/expand.out" >"$tmp/expand.tokens"
check "expand: output lexes" test -s "$tmp/expand.tokens"
check "expand: only the attribute inside macro_rules is left" \
  test "$(count '#[instrument]' "$tmp/expand.tokens")$(count '#[instrument(' "$tmp/expand.tokens")" = 10
check "expand: no path form is left" \
  test "$(count 'vesk::instrument]' "$tmp/expand.tokens")$(count 'vesk::instrument(' "$tmp/expand.tokens")" = 00
for kept in '#[inline]' '#[instrumented]' '#[vesk::instrument::other]' '#[derive(Debug)]' \
  '/// Documented and inlined: both attributes stay.'; do
  check "expand: keeps $kept" test "$(count "$kept" "$tmp/expand.tokens")" = 1
done
for f in top_level with_args through_absolute_path method provided nested_in_body in_closure \
  instrumented_outer instrumented_inner other_attribute other_path; do
  check "expand: function $f is still there" grep -q "fn $f\b" "$tmp/expand.tokens"
done
# The macro ran on each instrumented function, inner ones included: its span name is in
# the output (`name = "nested"` renames one), and on no other function.
for name in top_level with_args through_absolute_path method provided nested in_closure \
  instrumented_outer instrumented_inner; do
  check "expand: the macro ran on $name" grep -q "\"$name\"" "$tmp/expand.tokens"
done
for name in nested_in_body other_attribute other_path; do
  check "expand: the macro did not run on $name" bash -c "! grep -q '\"$name\"' '$tmp/expand.tokens'"
done
check "expand: the kept attributes stay before their function" \
  bash -c "tr '\n' ' ' <'$tmp/expand.tokens' | grep -q '#\[inline\] *pub fn top_level'"
check "expand: a file that does not parse: exit 0 and a note" \
  bash -c "'$tool' expand_unparsable.rs >'$tmp/unparsable.out' 2>'$tmp/unparsable.err' && grep -q '^expand_unparsable.rs:4:19: note: does not parse' '$tmp/unparsable.err'"
"$tool" --tokens "$tmp/unparsable.out" >"$tmp/unparsable.tokens"
check "expand: a file that does not parse: attributes found in the tokens" \
  test "$(count '#[instrument]' "$tmp/unparsable.tokens")$(count 'vesk::instrument' "$tmp/unparsable.tokens")$(count '#[inline]' "$tmp/unparsable.tokens")" = 101
for f in broken fine made; do
  check "expand: a file that does not parse: $f is still there" grep -q "fn $f\b" "$tmp/unparsable.tokens"
done
check "expand: a file that does not parse: the macro ran on both functions" \
  test "$(grep -o '"broken"\|"fine"\|"made"' "$tmp/unparsable.tokens" | sort -u | tr '\n' ' ')" = '"broken" "fine" '
check "expand: a file that does not lex fails" \
  bash -c "! '$tool' parse_check/bad_lex.rs >/dev/null 2>&1"

# Impl blocks and traits: every function with a body under the block's attribute, named with
# its owner; the marker, the `const fn` and the declaration as written; the expansion of each
# block parses (--instrument-each --blocks).
"$tool" blocks.rs >"$tmp/blocks.out" 2>/dev/null
"$tool" --tokens "$tmp/blocks.out" >"$tmp/blocks.tokens"
for name in S::counted T::provided; do
  check "blocks: $name instrumented" grep -qF "function: \"$name\"" "$tmp/blocks.tokens"
done
check "blocks: two spans, no attribute left" \
  test "$(count 'span!' "$tmp/blocks.tokens")$(count 'instrument' "$tmp/blocks.tokens")" = 20
for kept in 'fn uncounted(&self) {}' 'const fn constant() -> u8' 'fn declared(&self);' \
  'fn plain(&self) {}'; do
  check "blocks: keeps $kept" grep -qF "$kept" "$tmp/blocks.tokens"
done
check "blocks: every block expands to items" \
  bash -c "'$tool' --instrument-each --blocks 'err' blocks.rs >'$tmp/each.out' 2>'$tmp/each.err'"
check "blocks: three blocks, each on one line" test "$(wc -l <"$tmp/each.out")" = 3
check "blocks: the count" grep -qx 'vesk-expand: 3 blocks, 0 of them expanded to something that does not parse' "$tmp/each.err"

# Parse-check: failures with their position, totals, the exit code, fixture directories
# under tests/ skipped and every other directory walked.
set +e
"$tool" --parse-check parse_check >"$tmp/pc.out"
pc_status=$?
"$tool" --parse-check parse_check/ok.rs >"$tmp/pc-ok.out"
ok_status=$?
set -e
check "parse-check: exit 1 with a failure" test "$pc_status" = 1
check "parse-check: failure line" grep -qx 'parse_check/bad_lex.rs:3:13: unterminated string literal' "$tmp/pc.out"
check "parse-check: totals" test "$(tail -n 1 "$tmp/pc.out")" = 'parse-check: 3 files, 5 functions, 1 failures'
check "parse-check: tests/ui is skipped" bash -c "! grep -q invalid.rs '$tmp/pc.out'"
check "parse-check: clean file exits 0" test "$ok_status" = 0
check "parse-check: clean totals" test "$(cat "$tmp/pc-ok.out")" = 'parse-check: 1 files, 4 functions, 0 failures'

echo "vesk-expand: $passed passed, $failed failed"
test "$failed" = 0
