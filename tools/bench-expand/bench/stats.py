"""Summaries of repeated measurements."""
import statistics


class Sample:
    """Seconds measured over several runs."""

    def __init__(self, values):
        self.values = list(values)
        if not self.values:
            raise ValueError("a sample needs at least one value")

    @property
    def median(self):
        return statistics.median(self.values)

    def spread(self):
        """`min–max` of the runs, or nothing for a single run."""
        if len(self.values) < 2:
            return ""
        return f"{min(self.values):.2f}–{max(self.values):.2f}"

    def describe(self, sign=""):
        spread = self.spread()
        return f"{sign}{self.median:.2f} s" + (f" ({spread})" if spread else "")

    def to_json(self):
        return {"median": self.median, "runs": self.values}


def paired_cost(measured, baseline):
    """The extra time of `measured` over `baseline`, run by run (both come from the same
    rounds, so each difference is taken between two neighbouring runs)."""
    return Sample([m - b for m, b in zip(measured.values, baseline.values, strict=True)])


def ratio(a, b):
    """a / b, or None when b is not a positive time (noise larger than the cost)."""
    return a / b if b > 0 else None


class Runs:
    """The timings of one contender over the rounds, as wall and as CPU samples."""

    def __init__(self, timings):
        self.wall = Sample(t.wall for t in timings)
        self.cpu = Sample(t.cpu for t in timings)

    def of(self, kind):
        return self.wall if kind == "wall" else self.cpu

    def to_json(self):
        return {"wall": self.wall.to_json(), "cpu": self.cpu.to_json()}
