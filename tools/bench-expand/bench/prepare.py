"""Everything the timed runs need, done before any clock starts: the crates fetched, the
macros and the runtime built, `vesk-expand` built, and the compiler located."""
import json
import os
import shutil
from pathlib import Path

from proc import BenchFailure, note, run

HERE = Path(__file__).resolve().parent.parent  # tools/bench-expand
ROOT = HERE.parent.parent                      # the repository

# The peers, by crate name, and the attribute-macro crates the user crate depends on.
PEERS = ["identity", "syn2-roundtrip", "syn3-roundtrip"]


def cargo_env():
    """The environment of every cargo run: a user's build of a dependency is not incremental."""
    env = dict(os.environ)
    env["CARGO_INCREMENTAL"] = "0"
    env.pop("CARGO_TARGET_DIR", None)
    return env


def fetch(timeout):
    """Downloads what the project and the peers need, so that every build runs offline."""
    for manifest in (ROOT / "Cargo.toml", HERE / "Cargo.toml"):
        run(["cargo", "fetch", "--locked", "--manifest-path", str(manifest)],
            timeout=timeout, env=cargo_env(), what="cargo fetch")


def rustc_path(timeout):
    """The toolchain's own rustc, called without the rustup proxy in between."""
    _, out, _ = run(["rustc", "--print", "sysroot"], timeout=timeout, what="rustc")
    path = Path(out.strip()) / "bin" / "rustc"
    if not path.exists():
        raise BenchFailure(f"no rustc at {path}")
    return str(path)


def vesk_expand(given, jobs, timeout):
    """The expander binary: `given`, or the CMake build's, brought up to date."""
    if given:
        return given
    build = Path(os.environ.get("VESK_BUILD_DIR", ROOT / "target" / "cmake")) / "release"
    if not (build / "CMakeCache.txt").exists():
        note(f"configuring the CMake build in {build}")
        # The same configuration as the test command's, so the two share one build.
        run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVESK_WERROR=ON"],
            timeout=timeout, what="cmake")
    run(["cmake", "--build", str(build), "--target", "vesk-expand", "-j", str(jobs)],
        timeout=timeout, what="building vesk-expand")
    return str(build / "vesk-expand")


def write_manifest(crate_dir, name, dependencies, lock_from):
    """A crate of its own workspace with the given dependencies; its lock file starts as a
    copy of `lock_from`, so the versions pinned there are the versions built."""
    (crate_dir / "src").mkdir(parents=True, exist_ok=True)
    deps = "\n".join(f"{dep} = {how}" for dep, how in dependencies.items())
    (crate_dir / "Cargo.toml").write_text(
        f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        f"[workspace]\n\n[dependencies]\n{deps}\n")
    lib = crate_dir / "src" / "lib.rs"
    if not lib.exists():
        lib.write_text("")
    shutil.copyfile(lock_from, crate_dir / "Cargo.lock")


def path_dep(path, features=()):
    feats = ", features = [" + ", ".join(f'"{f}"' for f in features) + "]" if features else ""
    return f'{{ path = "{path}"{feats} }}'


class UserCrate:
    """The crate under measurement, compiled by calling rustc directly, with the runtime
    and every attribute macro built once by cargo as a user's `cargo check` builds them."""

    def __init__(self, work, timeout, vesk_features=()):
        self.dir = work / "user"
        self.target = work / "user-target"
        write_manifest(self.dir, "bench-user", {
            "vesk": path_dep(ROOT / "vesk", vesk_features),
            "vesk-macros": path_dep(ROOT / "macros", ["test-hooks"]),
            **{peer: path_dep(HERE / peer) for peer in PEERS},
        }, HERE / "Cargo.lock")
        note("building the runtime and the attribute macros (dev profile, not timed)")
        _, out, _ = run(["cargo", "check", "--offline", "--message-format=json",
                         "--manifest-path", str(self.dir / "Cargo.toml"),
                         "--target-dir", str(self.target)],
                        timeout=timeout, env=cargo_env(), what="building the dependencies")
        self.externs = self._externs(out)

    def _externs(self, cargo_json):
        wanted = {"vesk": ".rmeta", "vesk_macros": ".so", "identity": ".so",
                  "syn2_roundtrip": ".so", "syn3_roundtrip": ".so"}
        found = {}
        for line in cargo_json.splitlines():
            msg = json.loads(line) if line.startswith("{") else {}
            if msg.get("reason") != "compiler-artifact":
                continue
            name = msg["target"]["name"].replace("-", "_")
            for f in msg["filenames"]:
                if name in wanted and f.endswith(wanted[name]):
                    found[name] = f
        missing = sorted(set(wanted) - set(found))
        if missing:
            raise BenchFailure("cargo built no artifact for " + ", ".join(missing))
        return [arg for name, f in sorted(found.items()) for arg in ("--extern", f"{name}={f}")]

    def rustc_args(self, source, emit, out_dir):
        """The command line cargo would give rustc for this crate, for `source`."""
        return ["--crate-name", "bench_user", "--edition=2021", str(source),
                "--crate-type", "lib", f"--emit={emit}", "-C", "embed-bitcode=no",
                "-C", "debuginfo=2", "--out-dir", str(out_dir),
                "-L", f"dependency={self.target / 'debug' / 'deps'}", *self.externs]
