#!/usr/bin/env bash
# Expands every function of the conformance corpus (and of this repository's own Rust code)
# with a set of argument lists, through two builds of the core, and fails on any difference:
# tokens, spacing, delimiters or spans. When both builds have the attribute's block form, every
# impl block and trait is compared the same way. A change to the core that should not change the
# output is checked with it.
#
#   tools/compare-expansions.sh [--base REV] [--new REV] [--shown N]
#
# --base: default the merge base of HEAD and main. --new: default the working tree, with
# its uncommitted changes. Each revision is built from `git archive` in its own directory
# (kept under target/compare-expansions, so a second run against the same base is quick).
# Both builds need `vesk-expand --instrument-each`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="$root/target/compare-expansions"
base_rev="" new_rev="" shown=5
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base_rev="$2"; shift 2 ;;
    --new) new_rev="$2"; shift 2 ;;
    --shown) shown="$2"; shift 2 ;;
    *) echo "usage: $0 [--base REV] [--new REV] [--shown N]" >&2; exit 2 ;;
  esac
done
[ -n "$base_rev" ] || base_rev="$(git merge-base HEAD main)"
mkdir -p "$work"

# build_rev REV: builds vesk-expand of a committed revision; prints the executable's path.
build_rev() {
  local sha src build
  sha="$(git rev-parse --verify "$1^{commit}")"
  src="$work/src-$sha" build="$work/build-$sha"
  if [ ! -x "$build/vesk-expand" ]; then
    rm -rf "$src" && mkdir -p "$src"
    git archive "$sha" | tar -x -C "$src"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target vesk-expand -j "${JOBS:-4}" >/dev/null
  fi
  echo "$build/vesk-expand"
}

base_tool="$(build_rev "$base_rev")"
if [ -n "$new_rev" ]; then
  new_tool="$(build_rev "$new_rev")"
  new_name="$(git rev-parse --short "$new_rev")"
else
  build="${VESK_BUILD_DIR:-$root/target/cmake}/release"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
  cmake --build "$build" --target vesk-expand -j "${JOBS:-4}" >/dev/null
  new_tool="$build/vesk-expand"
  new_name="the working tree"
fi
for tool in "$base_tool" "$new_tool"; do
  if ! "$tool" --help 2>&1 | grep -q -- --instrument-each; then
    echo "$tool has no --instrument-each mode: compare against a later revision" >&2
    exit 2
  fi
done

corpus="$root/tools/corpus"
cargo fetch --locked --manifest-path "$corpus/Cargo.toml" -q
cargo metadata --locked --offline --format-version 1 --manifest-path "$corpus/Cargo.toml" \
  >"$work/metadata.json"
mapfile -t dirs < <(python3 "$corpus/corpus.py" dirs "$work/metadata.json")
corpus_base="${dirs[0]}"
paths=("${dirs[@]:1}" "$root/vesk" "$root/tools/vesk-expand/tests")

# The argument lists: every argument kind, the event options, renaming in custom fields,
# an argument error, a skip of a parameter that most functions lack, unrecognised input.
arg_lists=(
  ''
  'err, ret'
  'skip_all, fields(a.b = 1, c = ?self, %d, e)'
  'level = "debug", name = "x"'
  'skip(self), ret(Display), err(Debug, level = "warn")'
  'target = "t::u", parent = None, follows_from = causes, level = 3'
  'fields(self.x = self, s = Self::C), name = NAME, level = Level::TRACE'
  'skip(a), err(level = 5)'
  'level = "nope"'
  'ret, 42, "named", unknown = 1'
)

echo "base: $(git rev-parse --short "$base_rev") ($base_tool)"
echo "new:  $new_name ($new_tool)"
# Impl blocks and traits too, when both builds expand them (`--instrument-each --blocks`).
modes=(functions)
if "$base_tool" --help 2>&1 | grep -q -- --blocks && "$new_tool" --help 2>&1 | grep -q -- --blocks; then
  modes+=(blocks)
else
  echo "(the base build has no block form: functions only)"
fi
status=0
cd "$corpus_base"
for mode in "${modes[@]}"; do
for args in "${arg_lists[@]}"; do
  python3 - "$base_tool" "$new_tool" "$args" "$shown" "$mode" "${paths[@]}" <<'PY' || status=1
import subprocess, sys, time

base_tool, new_tool, args, shown, mode, paths = (sys.argv[1], sys.argv[2], sys.argv[3],
                                                  int(sys.argv[4]), sys.argv[5], sys.argv[6:])
start = time.time()
flags = ["--blocks"] if mode == "blocks" else []
run = lambda tool: subprocess.Popen([tool, "--instrument-each", *flags, args, *paths],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True, errors="replace")
a, b = run(base_tool), run(new_tool)
lines = differ = 0
for x, y in zip(iter(a.stdout.readline, ""), iter(b.stdout.readline, "")):
    lines += 1
    if x == y:
        continue
    differ += 1
    if differ > shown:
        continue
    xs, ys = x.split(" "), y.split(" ")
    i = next((k for k in range(min(len(xs), len(ys))) if xs[k] != ys[k]), min(len(xs), len(ys)))
    print(f"  differs: {xs[0]}, token {i}")
    print(f"    base: ... {' '.join(xs[max(1, i - 6):i + 8]).strip()}")
    print(f"    new:  ... {' '.join(ys[max(1, i - 6):i + 8]).strip()}")
rest_a, rest_b = a.stdout.read(), b.stdout.read()
codes = a.wait(), b.wait()
if rest_a or rest_b:
    differ += 1
    print(f"  the outputs have different lengths ({lines} lines in common)")
if codes != (0, 0):
    differ += 1
    print(f"  exit codes: base {codes[0]}, new {codes[1]}")
verdict = "same" if differ == 0 else f"{differ} DIFFER"
print(f"[{args}]: {lines} {mode}, {verdict} ({time.time() - start:.1f} s)")
sys.exit(1 if differ else 0)
PY
done
done
if [ "$status" -ne 0 ]; then
  echo "the expansions differ"
else
  echo "the expansions are identical"
fi
exit "$status"
