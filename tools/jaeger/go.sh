# Sourced by tools/jaeger/build.sh: `find_go DIR` prints a Go command of at least 1.24 (needed
# for `go get -tool`), installing Go with apt when there is none; DIR may receive a toolchain.

go_new_enough() {
  local minor
  minor="$("$1" env GOVERSION 2>/dev/null | sed -n 's/^go1\.\([0-9]*\).*/\1/p')"
  [ -n "$minor" ] && [ "$minor" -ge 24 ]
}

# A distribution's Go may be older than 1.24. It can still fetch a newer toolchain, which the
# Go module proxy serves as the module golang.org/toolchain (as Go's own toolchain switch does);
# the module cache keeps files read-only, so the toolchain is copied to "$2" and made runnable.
go_from_toolchain_module() {
  local old="$1" dest="$2" version module
  version="v0.0.1-go1.24.6.linux-$("$old" env GOARCH)"
  if ! go_new_enough "$dest/bin/go"; then
    echo "Go $("$old" env GOVERSION) is too old; fetching the toolchain go1.24.6" >&2
    (cd "$(mktemp -d)" && "$old" mod download "golang.org/toolchain@$version" >&2)
    module="$("$old" env GOMODCACHE)/golang.org/toolchain@$version"
    rm -rf "$dest" && mkdir -p "$(dirname "$dest")" && cp -r "$module" "$dest"
    chmod -R u+w "$dest" && chmod +x "$dest"/bin/* "$dest"/pkg/tool/*/*
  fi
  go_new_enough "$dest/bin/go" || { echo "no Go of at least 1.24 could be found" >&2; return 1; }
  echo "$dest/bin/go"
}

find_go() {
  local candidate
  for candidate in "$(command -v go 2>/dev/null)" /usr/local/go/bin/go; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && go_new_enough "$candidate"; then
      echo "$candidate"
      return
    fi
  done
  if ! command -v go >/dev/null && [ ! -x /usr/local/go/bin/go ]; then
    echo "installing Go with apt" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq golang-go >&2
  fi
  go_from_toolchain_module "$(command -v go 2>/dev/null || echo /usr/local/go/bin/go)" "$1/go"
}
