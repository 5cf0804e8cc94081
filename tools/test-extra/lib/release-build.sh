# Sourced by the checks in tools/test-extra: `root` is the repository, `build` the release
# build of the C++ core (the one the test command makes first), and `release_target NAME`
# brings the target NAME of it up to date.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${VESK_BUILD_DIR:-$root/target/cmake}/release"

release_target() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
  cmake --build "$build" --target "$1" >/dev/null
}
