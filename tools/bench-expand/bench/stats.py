"""Summaries of repeated measurements."""
import statistics


class Sample:
    """Seconds measured over several runs."""

    def __init__(self, values):
        if not values:
            raise ValueError("a sample needs at least one value")
        self.values = list(values)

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
