#!/usr/bin/env bash
# Builds and runs every test of the project: the C++ core (plain, with the macro's own flags,
# with clang, and under the address and undefined-behaviour sanitizers), the Rust crates, the
# compiler-output tests, lints and docs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
build="${VESK_BUILD_DIR:-$root/target/cmake}"

step() { printf '\n==> %s\n' "$*"; }

step "C++ core: build with -Werror and run the unit tests"
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
cmake --build "$build/release" -j "$jobs"
ctest --test-dir "$build/release" -j "$jobs" --output-on-failure

step "C++ core: the unit tests built with exactly the macro's own flags (macros/core/flags.txt)"
cmake -S . -B "$build/shipped" -G Ninja -DVESK_SHIPPED_FLAGS=ON >/dev/null
cmake --build "$build/shipped" -j "$jobs"
ctest --test-dir "$build/shipped" -j "$jobs" --output-on-failure | tail -n 3

if command -v clang++ >/dev/null; then
  step "C++ core: build with clang and -Werror"
  CXX=clang++ cmake -S . -B "$build/clang" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
  cmake --build "$build/clang" -j "$jobs"
  ctest --test-dir "$build/clang" -j "$jobs" --output-on-failure | tail -n 3
else
  echo "clang++ not found: skipping the clang build"
fi

step "C++ core: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_WERROR=ON -DVESK_SANITIZE=ON >/dev/null
cmake --build "$build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build/asan" -j "$jobs" --output-on-failure

step "Rust: formatting and lints, with the declared rust-version (clippy's incompatible_msrv)"
cargo fmt --all -- --check
# incompatible_msrv refuses library items that are newer than a crate's `rust-version`; these
# runs and those with every feature below cover every crate of the workspace.
msrv=(-D warnings -D clippy::incompatible_msrv)
cargo clippy --workspace --all-targets -- "${msrv[@]}"
cargo clippy -p vesk-otlp --features tls --all-targets -- "${msrv[@]}"

step "Rust: tests (end to end through the compiler, runtime, compiler output)"
cargo test --workspace
# The crate with parameters under `#[cfg]` once more, with its feature on.
cargo test -p vesk-cfg-crate --features extra

step "Rust: the runtime with its features json, log, futures and http (the default run above has them off)"
cargo clippy -p vesk --all-targets --all-features -- "${msrv[@]}"
# What the macros expand to with the features on, in the strict no_std crate.
cargo clippy -p vesk-strict-crate --all-targets --features vesk/json,vesk/log -- "${msrv[@]}"
# ... and with a compile-time level limit, which must not change what builds or warns.
cargo clippy -p vesk-strict-crate --all-targets --features vesk/max_level_off -- "${msrv[@]}"
# Not --all-features: that would set every compile-time level limit, `max_level_off` too.
cargo test -p vesk --features json,log,futures,http
# The compile-time level limit (the release build's is checked by test-extra/level-limit.sh).
cargo test -p vesk --features max_level_info,log --test level_limit
# The repository README's examples of those features.
cargo test -p vesk-readme-crate --all-features --doc

step "vesk-otlp against a real Jaeger (tools/jaeger/test.sh)"
./tools/jaeger/test.sh

step "Rust: documentation"
RUSTDOCFLAGS="-D warnings" cargo doc --workspace --no-deps
RUSTDOCFLAGS="-D warnings" cargo doc -p vesk --all-features --no-deps

step "Release: the packaged crates, a new program against them, two versions in one graph"
./tools/release-check.sh

step "Fuzzing: each target for ${VESK_FUZZ_SECONDS:-60} s (tools/fuzz/run.sh)"
if ./tools/fuzz/run.sh --check; then
  JOBS="$jobs" ./tools/fuzz/run.sh "${VESK_FUZZ_SECONDS:-60}"
else
  echo "clang++ with libFuzzer not found: skipping the fuzz targets"
fi

for extra in "$root"/tools/test-extra/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)"
  bash "$extra"
done

echo
echo "all tests passed"
