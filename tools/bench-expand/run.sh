#!/usr/bin/env bash
# Build-time and expansion-time benchmarks; see README.md beside this script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_DIR:-$root/target/bench-expand}"
functions="${FUNCTIONS:-2000}"
mkdir -p "$work"

seconds() { python3 -c 'import sys,time; print(f"{time.time():.3f}")'; }
timed() {  # timed LABEL command...: prints the wall time of the command in seconds
  local t0 t1; t0=$(seconds); "${@:2}" >/dev/null 2>&1; t1=$(seconds)
  python3 -c "print(f'{$t1-$t0:.2f}')"
}

echo "== build from clean (dev profile, as a user's cargo build compiles a proc macro)"
rm -rf "$work/t-vesk" "$work/t-syn"
cargo fetch --manifest-path "$here/Cargo.toml" >/dev/null 2>&1 || true
vesk_build=$(timed vesk cargo build -p vesk-macros --manifest-path "$root/Cargo.toml" --target-dir "$work/t-vesk")
syn_build=$(timed syn cargo build -p syn-roundtrip --manifest-path "$here/Cargo.toml" --target-dir "$work/t-syn")
echo "vesk-macros: ${vesk_build}s   syn+quote+proc-macro2 macro: ${syn_build}s   ratio: $(python3 -c "print(f'{$vesk_build/$syn_build:.2f}')")"

echo "== expansion: cargo check of $functions functions per attribute, minus no attribute"
user="$work/user"
mkdir -p "$user/src"
cat > "$user/Cargo.toml" <<TOML
[package]
name = "bench-user"
version = "0.0.0"
edition = "2021"
publish = false
[workspace]
[dependencies]
vesk = { path = "$root/vesk" }
vesk-macros = { path = "$root/macros", features = ["test-hooks"] }
identity = { path = "$here/identity" }
syn-roundtrip = { path = "$here/syn-roundtrip" }
TOML
generate() {  # generate ATTRIBUTE
  python3 - "$1" "$functions" > "$user/src/lib.rs" <<'PY'
import sys
attr, n = sys.argv[1], int(sys.argv[2])
out = ["#![allow(unused, clippy::all)]"]
for i in range(n):
    out.append(f"""{attr}
pub fn f{i}(a: u32, b: &str, items: Vec<u64>) -> Result<u64, String> {{
    let mut total = a as u64 + b.len() as u64;
    for (k, x) in items.iter().enumerate() {{
        if k % 2 == 0 {{ total += x * 3; }} else {{ total = total.wrapping_sub(*x); }}
    }}
    match total {{
        0 => Err(format!("empty {{}}", b)),
        n if n > 1000 => Ok(n / 2),
        n => Ok(n),
    }}
}}""")
print("\n".join(out))
PY
}
check() {  # check ATTRIBUTE: seconds of a cargo check of the generated crate
  generate "$1"
  cargo check --manifest-path "$user/Cargo.toml" --target-dir "$work/t-user" >/dev/null 2>&1 || true
  touch "$user/src/lib.rs"
  timed check cargo check --manifest-path "$user/Cargo.toml" --target-dir "$work/t-user"
}
base=$(check "")
ident=$(check "#[identity::identity]")
syn=$(check "#[syn_roundtrip::roundtrip]")
core=$(check "#[vesk_macros::__reparse_in_core]")
inst=$(check "#[vesk::instrument]")
python3 - "$base" "$ident" "$syn" "$core" "$inst" "$functions" <<'PY'
import sys
base, ident, syn, core, inst = map(float, sys.argv[1:6]); n = int(sys.argv[6])
cost = lambda t: max(t - base, 0.0)
print(f"no attribute: {base:.2f}s for {n} functions")
for name, t in [("identity macro", ident), ("syn parse+print", syn), ("vesk core parse+print", core), ("#[vesk::instrument]", inst)]:
    print(f"{name:24s} {t:6.2f}s  expansion cost {cost(t):5.2f}s  ({1e6*cost(t)/n:7.1f} us/function)")
if cost(syn) > 0:
    print(f"vesk core parse+print / syn parse+print: {cost(core)/cost(syn):.2f}")
if cost(ident) > 0:
    print(f"vesk core parse+print / identity: {cost(core)/cost(ident):.2f}")
PY
