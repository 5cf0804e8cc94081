#!/usr/bin/env bash
# The lexer against the compiler: the tokens that `vesk-expand --token-list` lists for each
# fixture must be exactly those that the compiler hands a procedural macro (a small dump
# macro, tools/vesk-expand/tests/token_dump.rs, built here with rustc).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/release-build.sh"
release_target vesk-expand
tests="$root/tools/vesk-expand/tests"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

rustc --edition 2021 --crate-type proc-macro --crate-name token_dump -o "$tmp/libtoken_dump.so" \
  "$tests/token_dump.rs"

passed=0 failed=0
for fixture in lexer_edges.rs tokens.rs expand.rs parse_check/ok.rs; do
  src="$tests/$fixture"
  # The macro input cannot hold a shebang line, so it is left out of both sides.
  if head -c 3 "$src" | grep -q '^#!/'; then tail -n +2 "$src" >"$tmp/input.rs"; else cp "$src" "$tmp/input.rs"; fi
  { echo 'token_dump::dump! {'; cat "$tmp/input.rs"; printf '\n}\nfn main() {}\n'; } >"$tmp/call.rs"
  TOKEN_DUMP_OUT="$tmp/compiler.txt" rustc --edition 2021 --emit=metadata -o "$tmp/call.rmeta" \
    --extern token_dump="$tmp/libtoken_dump.so" "$tmp/call.rs"
  "$build/vesk-expand" --token-list "$tmp/input.rs" >"$tmp/lexer.txt"
  if diff -u "$tmp/compiler.txt" "$tmp/lexer.txt" >"$tmp/diff"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $fixture (- compiler, + lexer)"
    head -n 40 "$tmp/diff"
  fi
done
echo "lexer-vs-compiler: $passed passed, $failed failed"
test "$failed" = 0
