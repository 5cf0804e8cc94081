#!/usr/bin/env bash
# Builds the Jaeger binary that the exporter's integration tests run against, from the Go module
# proxy, into target/jaeger/ (outside the repository's tracked files). A second run reuses the
# binary when it is there, and Go's build cache when it is not.
#
#   tools/jaeger/build.sh        prints the path of the binary on its last line
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
version="v1.76.0"
package="github.com/jaegertracing/jaeger/cmd/jaeger"
out="${VESK_JAEGER_DIR:-$root/target/jaeger}"
bin="$out/jaeger"

if [ -x "$bin" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  echo "$bin"
  exit 0
fi

# shellcheck source=tools/jaeger/go.sh
source "$root/tools/jaeger/go.sh"
go_cmd="$(find_go "$out")"

# An empty module of our own whose only requirement is the Jaeger tool.
module="$out/module"
mkdir -p "$module"
cd "$module"
[ -f go.mod ] || "$go_cmd" mod init vesk-jaeger-build >/dev/null 2>&1
echo "fetching $package@$version" >&2
"$go_cmd" get -tool "$package@$version" >&2
echo "building jaeger (the first build takes minutes; later ones use Go's build cache)" >&2
"$go_cmd" build -o "$bin.partial" "$package" >&2
mv "$bin.partial" "$bin"
echo "$version" >"$out/version"
echo "$bin"
