#!/usr/bin/env bash
# Checks the crates as they would be published. Packages every publishable crate (as
# `cargo publish` would, in the order they are published), unpacks the packages into a
# workspace of its own whose `[patch]` points each vesk crate at its package, and there
#   - builds and runs a new program (tools/release-check/app) against the packages only,
#     with a copy of `vesk`, `vesk-macros` and the codec at the next semver-incompatible
#     version beside them in the same dependency graph;
#   - runs the packaged `vesk`'s doctests, with every feature but the compile-time level
#     limits (which would take the levels away from the examples).
# Offline: everything comes from the local package cache that the workspace's build filled.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="$root/target/release-check"
# The workspace's target directory: the registry crates built for its tests are reused.
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$root/target}"

# The publishable crates, in the order they must be published (each after what it needs).
publish_order=(vesk-macros-codec vesk-macros vesk vesk-otlp)

# Every workspace member without `publish = false` must be in that list.
for manifest in $(cargo metadata --no-deps --format-version 1 --offline |
                  grep -o '"manifest_path":"[^"]*"' | cut -d'"' -f4); do
  grep -q '^publish = false' "$manifest" && continue
  name="$(grep -m1 '^name = ' "$manifest" | cut -d'"' -f2)"
  case " ${publish_order[*]} " in
    *" $name "*) ;;
    *) echo "$manifest: publishable, but not in tools/release-check.sh's publish order" >&2; exit 1 ;;
  esac
done

version="$(grep -m1 '^version = ' Cargo.toml | cut -d'"' -f2)"
IFS=. read -r major minor _ <<<"$version"
if [ "$major" = 0 ]; then next="0.$((minor + 1)).0"; else next="$((major + 1)).0.0"; fi

echo "packaging ${publish_order[*]} at $version"
packages=()
for crate in "${publish_order[@]}"; do packages+=(-p "$crate"); done
rm -rf "$CARGO_TARGET_DIR/package"
cargo package --offline --no-verify --allow-dirty --quiet "${packages[@]}"

rm -rf "$work"
mkdir -p "$work/crates" "$work/next"
patches=""
for crate in "${publish_order[@]}"; do
  listing="$(tar -tzf "$CARGO_TARGET_DIR/package/$crate-$version.crate")"
  for file in README.md LICENSE-MIT LICENSE-APACHE; do
    grep -qx "$crate-$version/$file" <<<"$listing" || { echo "$crate's package lacks $file" >&2; exit 1; }
  done
  # `-m`: the files get the time of unpacking, not the fixed one of the package, so that
  # cargo sees that they are newer than a build of an earlier run.
  tar -xzmf "$CARGO_TARGET_DIR/package/$crate-$version.crate" -C "$work/crates"
  patches+="$crate = { path = \"crates/$crate-$version\" }"$'\n'
done
# The next version of the attribute's crates: the same packages, renumbered.
for crate in vesk-macros-codec vesk-macros vesk; do
  cp -R "$work/crates/$crate-$version" "$work/next/$crate-$next"
  sed -i "s/^version = \"$version\"$/version = \"$next\"/" "$work/next/$crate-$next/Cargo.toml"
  grep -q "^version = \"$next\"" "$work/next/$crate-$next/Cargo.toml"
  patches+="$crate-next = { package = \"$crate\", path = \"next/$crate-$next\" }"$'\n'
done
cp -R tools/release-check/app "$work/app"
sed -i -e "s/=NEXT_VERSION/=$next/" -e "s/=VERSION/=$version/" "$work/app/Cargo.toml"
cat >"$work/Cargo.toml" <<EOF
[workspace]
members = ["app", "crates/*"]
# Not members: a workspace holds one package of a name.
exclude = ["next"]
resolver = "2"

[patch.crates-io]
$patches
EOF
# The workspace's lock: the same versions of every registry crate, already in the cache.
cp Cargo.lock "$work/Cargo.lock"

cd "$work"
echo "building and running a new program against the packages, with vesk $version and $next"
VESK_LOG=info cargo run --offline --quiet -p vesk-release-check-app 2>"$work/app.stderr"
# The printer's lines of the program's last call, through the filter of VESK_LOG.
expected=' INFO vesk_release_check_app: first{n=0 kind="first"}
ERROR vesk_release_check_app:   first: error=zero'
[ "$(cat "$work/app.stderr")" = "$expected" ] || {
  printf 'the program printed:\n%s\nexpected:\n%s\n' "$(cat "$work/app.stderr")" "$expected" >&2
  exit 1
}
echo "the packaged vesk's doctests, every feature but the level limits"
cargo test --offline --quiet -p "vesk@$version" --features json,log,futures,http --doc
