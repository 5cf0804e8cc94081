"""Expansion and checking, timed as rustc runs on the same crate written several ways.

Expansion is timed with `--emit=dep-info`, after which rustc stops: it has lexed, parsed,
expanded every macro and resolved names. The cost of an attribute is the time of the crate
with the attribute minus the time of the same crate without it; for `#[vesk::instrument]`
the crate without it is the crate with the expansion already written out by `vesk-expand`,
so both sides expand the same runtime macros. Checking is timed as `cargo check` runs it
(`--emit=dep-info,metadata`).
"""
from pathlib import Path

import workload
from proc import note, run
from stats import Runs

EXPANDED = "expanded"  # the vesk crate after vesk-expand


def write_sources(work, functions, shapes, vesk_expand, timeout):
    """One source file per variant, under `work/src`; returns {variant: path}."""
    src = work / "src"
    src.mkdir(parents=True, exist_ok=True)
    paths = {}
    for variant in workload.ATTRIBUTES:
        paths[variant] = src / f"{variant}.rs"
        paths[variant].write_text(workload.crate_source(variant, functions, shapes))
    _, out, err = run([vesk_expand, str(paths["vesk"])], timeout=timeout, what="vesk-expand")
    if err.strip():
        note("vesk-expand said:\n" + err.strip())
    paths[EXPANDED] = src / f"{EXPANDED}.rs"
    paths[EXPANDED].write_text(out)
    return paths


class Rustc:
    def __init__(self, rustc, user, work, timeout):
        self.rustc, self.user, self.timeout = rustc, user, timeout
        self.out = work / "rustc-out"

    def time(self, source, emit):
        out_dir = self.out / Path(source).stem
        out_dir.mkdir(parents=True, exist_ok=True)
        timing, _, err = run([self.rustc, *self.user.rustc_args(source, emit, out_dir)],
                             timeout=self.timeout, what=f"rustc {Path(source).name}")
        return timing, err


def verify(rustc, paths, full):
    """Each variant must compile once before it is timed (this also warms the caches): a
    full check when checks are measured, else its expansion. A warning is shown, since it
    adds its own time."""
    for path in paths.values():
        _, err = rustc.time(path, "dep-info,metadata" if full else "dep-info")
        if err.strip():
            note(f"{path.name}: the compiler warns:\n" + "\n".join(err.splitlines()[:20]))


def measure(rustc, paths, emit, variants, runs):
    """Runs every variant once per round, rotating the order from round to round;
    returns {variant: Runs}."""
    timings = {v: [] for v in variants}
    for r in range(runs):
        order = variants[r % len(variants):] + variants[:r % len(variants)]
        for v in order:
            timing, _ = rustc.time(paths[v], emit)
            timings[v].append(timing)
        note(f"  {emit} round {r + 1}/{runs}: " +
             ", ".join(f"{v} {timings[v][-1].wall:.2f} s" for v in variants))
    return {v: Runs(t) for v, t in timings.items()}


EXPANSION_VARIANTS = ["plain", "vesk", EXPANDED, "core", "copy", "identity", "syn2", "syn3"]
CHECK_VARIANTS = ["plain", EXPANDED, "vesk"]


def expansion(rustc, paths, runs):
    note("expansion: rustc --emit=dep-info")
    return measure(rustc, paths, "dep-info", EXPANSION_VARIANTS, runs)


def check(rustc, paths, runs):
    note("checking: rustc --emit=dep-info,metadata, as cargo check runs it")
    return measure(rustc, paths, "dep-info,metadata", CHECK_VARIANTS, runs)



def write_block_sources(work, functions, shapes):
    """The crates of the block comparison, under `work/src`; returns {variant: path}."""
    src = work / "src"
    src.mkdir(parents=True, exist_ok=True)
    paths = {}
    for variant in workload.BLOCK_VARIANTS:
        paths["blocks-" + variant] = src / f"blocks-{variant}.rs"
        paths["blocks-" + variant].write_text(workload.blocks_source(variant, functions, shapes))
    return paths


def blocks(rustc, paths, runs):
    note(f"blocks: rustc --emit=dep-info, {workload.BLOCK_SIZE} functions a block")
    return measure(rustc, paths, "dep-info", list(paths), runs)
