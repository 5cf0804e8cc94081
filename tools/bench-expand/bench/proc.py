"""Running commands with a bound on every wait, and timing them."""
import os
import resource
import signal
import subprocess
import sys
import time


class BenchFailure(Exception):
    """A step of the benchmark that cannot go on: a failed or timed-out command."""


class Timing:
    """Wall seconds of a run, and the CPU seconds (user and system) of it and every
    process it waited for."""

    def __init__(self, wall, cpu):
        self.wall, self.cpu = wall, cpu


def _children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(cmd, *, timeout, env=None, cwd=None, what=None):
    """Runs `cmd` to its end or `timeout` seconds and returns (Timing, stdout, stderr).

    The command runs in a process group of its own, so a timeout ends cargo together with
    the compilers it started. A non-zero exit is a failure, with the command's last output.
    Commands run one at a time, so the growth of this process's children's CPU time is
    this command's.
    """
    cpu = _children_cpu()
    start = time.perf_counter()
    proc = subprocess.Popen(
        cmd,
        cwd=cwd,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        start_new_session=True,
    )
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise BenchFailure(f"{what or cmd[0]}: no answer after {timeout} s: {' '.join(cmd)}")
    timing = Timing(time.perf_counter() - start, _children_cpu() - cpu)
    if proc.returncode != 0:
        tail = "\n".join((err or out).strip().splitlines()[-25:])
        raise BenchFailure(f"{what or cmd[0]} failed ({proc.returncode}): {' '.join(cmd)}\n{tail}")
    return timing, out, err


def note(message):
    """Progress for the person running the benchmark; the results go to standard output."""
    print(message, file=sys.stderr, flush=True)
