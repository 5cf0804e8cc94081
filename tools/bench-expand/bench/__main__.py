"""The benchmark of the three costs a user pays for `#[vesk::instrument]`: building the
macro from clean, expanding it, and checking the code it generates; each side by side with
the same peers in the same runs. See ../README.md."""
import argparse
import json
import os
import sys
from pathlib import Path

import cold_build
import front_end
import machine
import prepare
import report
import workload
from proc import BenchFailure, note

PARTS = ("build", "expand", "check", "blocks")


def options(argv):
    p = argparse.ArgumentParser(prog="tools/bench-expand/run.sh", description=__doc__)
    p.add_argument("--runs", type=int, default=3, help="runs of each cold build (default 3)")
    p.add_argument("--front-runs", type=int, default=5,
                   help="runs of each expansion and check (default 5)")
    p.add_argument("--functions", type=int, default=2000,
                   help="functions in the expanded and checked crate (default 2000)")
    p.add_argument("--shapes", default="",
                   help=f"only these shapes of function, by index 0..{len(workload.SHAPES) - 1} "
                        "(default all; see bench/workload.py)")
    p.add_argument("--cores", default="2,all",
                   help="core counts of the cold builds, e.g. 2,all (default); "
                        "a count runs pinned with taskset and -jN")
    p.add_argument("--first-cpu", type=int, default=0,
                   help="first cpu of the pinned cores (default 0)")
    p.add_argument("--parts", default="build,expand,check",
                   help="what to measure: build, expand, check (default), and blocks: "
                        "functions in impl blocks of 50 under one attribute beside the same "
                        "functions with the attribute on each")
    p.add_argument("--quick", action="store_true",
                   help="a dry run of every piece: by default 40 functions, 1 run, all cores")
    p.add_argument("--timeout", type=int, default=900,
                   help="seconds any one command may take (default 900)")
    p.add_argument("--work-dir", type=Path, default=prepare.ROOT / "target" / "bench-expand")
    p.add_argument("--vesk-expand", help="the vesk-expand binary (default: built with CMake)")
    p.add_argument("--json", type=Path, help="also write the figures there")
    p.add_argument("--vesk-features", default="",
                   help="features of the runtime for expansion and checking, e.g. max_level_off")
    if "--quick" in argv:  # new defaults; options given beside it still hold
        p.set_defaults(functions=40, runs=1, front_runs=1, cores="all")
    a = p.parse_args(argv)
    a.parts = [x for x in a.parts.split(",") if x]
    if unknown := set(a.parts) - set(PARTS):
        p.error("unknown part: " + ", ".join(sorted(unknown)))
    if min(a.runs, a.front_runs, a.functions) < 1:
        p.error("--runs, --front-runs and --functions must be at least 1")
    try:
        a.shapes = [int(k) for k in a.shapes.split(",") if k.strip()]
    except ValueError:
        p.error("--shapes takes numbers")
    if any(not 0 <= k < len(workload.SHAPES) for k in a.shapes):
        p.error(f"--shapes: the shapes are 0..{len(workload.SHAPES) - 1}")
    try:
        a.core_sets = [cold_build.CoreSet(s.strip(), a.first_cpu) for s in a.cores.split(",")]
    except ValueError as e:
        p.error(f"--cores: {e}")
    return a


def main(argv):
    a = options(argv)
    work = a.work_dir.resolve()
    work.mkdir(parents=True, exist_ok=True)
    m = machine.describe([c.cpus for c in a.core_sets if not c.all])
    res = {"machine": m, "functions": a.functions, "shapes": a.shapes or "all",
           "vesk_features": a.vesk_features or "none",
           "runs": a.runs, "front_runs": a.front_runs, "cold": {}}

    note("fetching the crates (not timed; every build after this runs offline)")
    prepare.fetch(a.timeout)

    if "build" in a.parts:
        dirs = cold_build.consumers(work, a.timeout)
        for cores in a.core_sets:
            key = "all" if cores.all else str(cores.count)
            res["cold"][key] = (cores.label(), cold_build.measure(dirs, cores, a.runs, a.timeout))

    if any(part in a.parts for part in ("expand", "check", "blocks")):
        jobs = max(1, min(4, os.cpu_count() or 1))
        expander = prepare.vesk_expand(a.vesk_expand, jobs, a.timeout)
        features = [f for f in a.vesk_features.split(",") if f]
        user = prepare.UserCrate(work, a.timeout, features)
        rustc = front_end.Rustc(prepare.rustc_path(a.timeout), user, work, a.timeout)
        if "expand" in a.parts or "check" in a.parts:
            paths = front_end.write_sources(work, a.functions, a.shapes, expander, a.timeout)
            front_end.verify(rustc, paths, full="check" in a.parts)
            if "expand" in a.parts:
                res["expansion"] = front_end.expansion(rustc, paths, a.front_runs)
            if "check" in a.parts:
                res["check"] = front_end.check(rustc, paths, a.front_runs)
        if "blocks" in a.parts:
            block_paths = front_end.write_block_sources(work, a.functions, a.shapes)
            front_end.verify(rustc, block_paths, full=True)
            res["blocks"] = front_end.blocks(rustc, block_paths, a.front_runs)

    print("\n" + machine.summary(m))
    print(report.header(res) + "\n")
    print(report.table(res))
    if extra := report.details(res):
        print("\n" + extra)
    if a.json:
        a.json.write_text(json.dumps(report.to_json(res), indent=2) + "\n")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except BenchFailure as e:
        sys.exit(f"bench-expand: {e}")
    except KeyboardInterrupt:
        sys.exit(130)
