"""What the figures were measured on: the processor, the toolchains, and how busy the
cores were when the run began (other work on the pinned cores doubles a build's time)."""
import os
import platform
import subprocess
import time
from pathlib import Path


def _cpu_ticks():
    """{cpu number: (all ticks, idle ticks)} from /proc/stat."""
    ticks = {}
    for line in Path("/proc/stat").read_text().splitlines():
        name, *fields = line.split()
        if name.startswith("cpu") and name[3:].isdigit():
            values = [int(v) for v in fields]
            ticks[int(name[3:])] = (sum(values), values[3] + values[4])
    return ticks


def busy(seconds=1.0):
    """The share of each cpu's time spent working over `seconds`, {cpu: 0..1}."""
    before = _cpu_ticks()
    time.sleep(seconds)
    after = _cpu_ticks()
    share = {}
    for cpu, (total, idle) in after.items():
        d_total = total - before[cpu][0]
        share[cpu] = 1 - (idle - before[cpu][1]) / d_total if d_total > 0 else 0.0
    return share


def _first_line(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=30).stdout
        return out.splitlines()[0] if out else "?"
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def describe(pinned_sets):
    """The machine as a dict; `pinned_sets` are the cpu lists the cold builds will use."""
    model = next((line.split(":", 1)[1].strip() for line in
                  Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), platform.processor())
    load = busy()
    pinned = {",".join(map(str, cpus)): sum(load.get(c, 0) for c in cpus) / len(cpus)
              for cpus in pinned_sets}
    return {"cpu": model, "cores": os.cpu_count(),
            "busy": sum(load.values()) / max(1, len(load)), "busy_pinned": pinned,
            "rustc": _first_line(["rustc", "--version"]),
            "c++": _first_line([os.environ.get("CXX", "c++"), "--version"])}


def summary(m):
    pinned = "".join(f", cpus {cpus} {share:.0%}" for cpus, share in m["busy_pinned"].items())
    return (f"Machine: {m['cpu']}, {m['cores']} cores; {m['rustc']}; {m['c++']}.\n"
            f"Busy before the run (other work): all cores {m['busy']:.0%}{pinned}.")
