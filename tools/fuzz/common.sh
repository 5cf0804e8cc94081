# What the fuzz scripts share: paths, sanitizer options, the inputs each target starts from,
# and how a finding is shown. Sourced by run.sh and campaign.sh.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VESK_FUZZ_BUILD_DIR:-$root/target/fuzz}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Per target: the longest input mutated, and the inputs it starts from.
max_len() { case "$1" in boundary) echo 16384 ;; *) echo 8192 ;; esac; }
seed_corpus() {  # TARGET DIR: the corpus of the repository and the hand-written seeds
  local target="$1" dir="$2"
  cp "$here/corpus/$target/"* "$dir/" 2>/dev/null || true
  case "$target" in
    pipeline) cp "$here/seeds/"* "$dir/" ;;
    parser) "$build/fuzz-make-seeds" items "$dir" "$here/seeds/"* ;;
    boundary) "$build/fuzz-make-seeds" buffers "$dir" "$here/seeds/"* ;;
  esac
}

# Shows a finding: what went wrong, the input, and the command that reproduces it. The
# input is the unit libFuzzer wrote, or, for a run over given files, the last one it ran.
report() {  # TARGET LOG
  local target="$1" log="$2" input
  input="$({ grep -o "Test unit written to [^ ]*" "$log" || true; } | tail -n 1 | sed 's/Test unit written to //')"
  [ -n "$input" ] || input="$({ grep -o "^Running: .*" "$log" || true; } | tail -n 1 | sed 's/^Running: //')"
  echo "---- fuzz-$target found a problem:"
  { grep -E -A3 "==== vesk fuzz finding|ERROR: (Address|Leak)Sanitizer|runtime error|ERROR: libFuzzer" "$log" || true; } | head -n 12
  if [ -n "$input" ] && [ -f "$input" ]; then
    echo "reproduce with: $build/fuzz-$target $input"
    echo "the input ($(wc -c <"$input") bytes, non-printing characters shown as ^X / M-X):"
    head -c 2000 "$input" | cat -v
    echo
  fi
  echo "(full log: $log)"
}

