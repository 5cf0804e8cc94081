"""Builds from clean of each attribute macro with its build dependencies, as a user's
`cargo build` compiles a dependency: a small crate that depends on the macro, a fresh
target directory every time, offline, not incremental, dev profile."""
import os
import shutil

import prepare
from proc import note, run
from stats import Runs

# Contender: (crate depended on, its path, the lock file whose pins are built).
CONTENDERS = {
    "vesk": ("vesk-macros", prepare.ROOT / "macros", prepare.ROOT / "Cargo.lock"),
    "syn2": ("syn2-roundtrip", prepare.HERE / "syn2-roundtrip", prepare.HERE / "Cargo.lock"),
    "syn3": ("syn3-roundtrip", prepare.HERE / "syn3-roundtrip", prepare.HERE / "Cargo.lock"),
    "identity": ("identity", prepare.HERE / "identity", prepare.HERE / "Cargo.lock"),
}


class CoreSet:
    """Where the builds run: `count` cores pinned from `first_cpu` on, or every core."""

    def __init__(self, cores, first_cpu):
        self.all = cores == "all"
        self.count = os.cpu_count() if self.all else int(cores)
        self.cpus = list(range(first_cpu, first_cpu + self.count))
        if not self.all and self.cpus[-1] >= os.cpu_count():
            raise ValueError(f"cannot pin {self.count} cores from cpu {first_cpu} on "
                             f"{os.cpu_count()} cores")
        self.prefix = [] if self.all else ["taskset", "-c", ",".join(map(str, self.cpus))]

    def label(self):
        if self.all:
            return f"all {self.count} cores"
        cpus = ",".join(map(str, self.cpus))
        return f"{self.count} cores (-j{self.count}, pinned to cpus {cpus})"


def consumers(work, timeout):
    """One consumer crate per contender, its lock settled offline before any timing."""
    dirs = {}
    for name, (crate, path, lock) in CONTENDERS.items():
        crate_dir = work / "cold" / name
        prepare.write_manifest(crate_dir, f"cold-{name}", {crate: prepare.path_dep(path)}, lock)
        run(["cargo", "metadata", "--offline", "--format-version", "1",
             "--manifest-path", str(crate_dir / "Cargo.toml")],
            timeout=timeout, env=prepare.cargo_env(), what=f"resolving {crate}")
        dirs[name] = crate_dir
    return dirs


def measure(dirs, cores, runs, timeout):
    """Every contender once per round, the order rotated from round to round."""
    names = list(dirs)
    timings = {n: [] for n in names}
    env = prepare.cargo_env()
    for r in range(runs):
        for n in names[r % len(names):] + names[:r % len(names)]:
            target = dirs[n] / "target"
            shutil.rmtree(target, ignore_errors=True)
            cmd = [*cores.prefix, "cargo", "build", "--frozen", "-j", str(cores.count),
                   "--manifest-path", str(dirs[n] / "Cargo.toml"), "--target-dir", str(target)]
            timing, _, _ = run(cmd, timeout=timeout, env=env, what=f"cold build of {n}")
            timings[n].append(timing)
            shutil.rmtree(target, ignore_errors=True)
        note(f"  cold build, {cores.label()}, round {r + 1}/{runs}: " +
             ", ".join(f"{n} {timings[n][-1].wall:.2f} s" for n in names))
    return {n: Runs(t) for n, t in timings.items()}
