"""The results as one Markdown table, the costs beside the goals, and as JSON.

`res` holds the raw runs: `cold` {cores: (label, {contender: Runs})}, `expansion` and
`check` {variant: Runs}; the costs are derived here, from wall time for the table."""
from front_end import EXPANDED
from stats import paired_cost, ratio

PEER_NAMES = {"syn2": "syn 2", "syn3": "syn 3"}

# Goals, as the largest acceptable ratio of vesk's figure to the peer's (cold builds: on 2
# cores and on all cores; other core counts have none).
BUILD_GOAL = {"2": 0.5, "all": 1.0}
EXPANSION_GOAL_SYN = 0.25
EXPANSION_GOAL_IDENTITY = 2.0
CHECK_GOAL = 1.4


def expansion_costs(t, kind="wall"):
    """vesk's cost is measured against its own written-out expansion, the others' against
    the plain crate; each difference is taken within a round."""
    costs = {"vesk": paired_cost(t["vesk"].of(kind), t[EXPANDED].of(kind))}
    for v in ("core", "copy", "identity", "syn2", "syn3"):
        costs[v] = paired_cost(t[v].of(kind), t["plain"].of(kind))
    costs["runtime macros"] = paired_cost(t[EXPANDED].of(kind), t["plain"].of(kind))
    return costs


def times(r):
    return "n/a" if r is None else f"{r:.2f}×"


def header(res):
    parts = []
    if res["cold"]:
        parts.append(f"{res['runs']} cold build(s)")
    if "expansion" in res or "check" in res:
        parts.append(f"{res['front_runs']} expansion and check run(s)")
    features = ("" if res.get("vesk_features", "none") == "none"
                else f" The runtime was built with the features {res['vesk_features']}.")
    return (f"Wall time, median of {' and of '.join(parts)}, (min–max) of the runs; every "
            f"contender measured side by side with its peers, interleaved. n/a: a cost "
            f"within the noise.{features}")


def verdict(goal, ratios):
    """Whether vesk's ratios to the syn peers are within `goal`."""
    met = [PEER_NAMES[p] for p, r in ratios.items() if r is not None and r <= goal]
    if len(met) == len(ratios):
        return "met"
    if not met:
        return "not met"
    return "met for " + ", ".join(met) + " only"


def syn_ratios(vesk, peers):
    return {p: ratio(vesk.median, peers[p].median) for p in PEER_NAMES}


def ratio_text(ratios, extra=()):
    parts = [f"{times(r)} {PEER_NAMES[p]}" for p, r in ratios.items()]
    return ", ".join(parts + list(extra))


def table(res):
    n = res["functions"]
    rows = [
        "| cost | vesk | syn 2 (full) + quote + proc-macro2 | syn 3 (full) + quote + proc-macro2 "
        "| identity macro / plain crate | vesk against them | goal |",
        "|---|---|---|---|---|---|---|",
    ]
    for cores, (label, runs) in res["cold"].items():
        cold = {k: v.wall for k, v in runs.items()}
        r = syn_ratios(cold["vesk"], cold)
        goal = BUILD_GOAL.get(cores)
        goal_text = f"≤ {goal:g}× syn: {verdict(goal, r)}" if goal else "—"
        rows.append(
            f"| cold build of the macro with its build dependencies (debug), {label} "
            f"| {cold['vesk'].describe()} | {cold['syn2'].describe()} | {cold['syn3'].describe()} "
            f"| {cold['identity'].describe()} | {ratio_text(r)} | {goal_text} |")
    if "expansion" in res:
        e = expansion_costs(res["expansion"])
        r = syn_ratios(e["vesk"], e)
        # The bridge's cost is small: a ratio to it means something only above the noise.
        above_noise = min(e["identity"].values) > 0
        ident = ratio(e["vesk"].median, e["identity"].median) if above_noise else None
        ident_ok = ident is not None and ident <= EXPANSION_GOAL_IDENTITY
        rows.append(
            f"| expansion alone, {n} functions (rustc `--emit=dep-info`, attribute minus the "
            f"crate without it) | {e['vesk'].describe()} | {e['syn2'].describe()} "
            f"| {e['syn3'].describe()} | {e['identity'].describe()} "
            f"| {ratio_text(r, [f'{times(ident)} identity'])} "
            f"| ≤ {EXPANSION_GOAL_SYN:g}× syn: {verdict(EXPANSION_GOAL_SYN, r)}; "
            f"≤ {EXPANSION_GOAL_IDENTITY:g}× identity: {'met' if ident_ok else 'not met'} |")
    if "check" in res:
        c = {k: v.wall for k, v in res["check"].items()}
        generated = paired_cost(c[EXPANDED], c["plain"])
        q = ratio(c[EXPANDED].median, c["plain"].median)
        ok = "met" if q is not None and q <= CHECK_GOAL else "not met"
        rows.append(
            f"| checking the generated code, {n} functions (full check of the expanded crate "
            f"minus the plain crate) | {generated.describe('+')} on "
            f"{c['plain'].median:.2f} s plain | — | — | plain {c['plain'].describe()} "
            f"| {times(q)} plain | ≤ {CHECK_GOAL:g}× plain: {ok} |")
    return "\n".join(rows)


def listing(samples, names):
    return ", ".join(f"{name} {samples[key].median:.2f} s" for key, name in names)


CONTENDER_NAMES = [("vesk", "vesk"), ("syn2", "syn 2"), ("syn3", "syn 3"),
                   ("identity", "identity")]


def details(res):
    """Figures beside the table that say where the time goes."""
    lines = []
    for _, (label, runs) in res.get("cold", {}).items():
        cpu = {k: v.cpu for k, v in runs.items()}
        lines.append(f"- CPU time of the cold builds, {label}: {listing(cpu, CONTENDER_NAMES)}")
    if "expansion" in res:
        e = expansion_costs(res["expansion"])
        r = syn_ratios(e["core"], e)
        lines.append(f"- vesk's core parse and print alone (`__reparse_in_core`, no code "
                     f"generated): {e['core'].describe()}, {ratio_text(r)}")
        lines.append(f"- the host binding and codec alone, every token of the item read and "
                     f"created anew (`__copy_through_core`): {e['copy'].describe()}")
        lines.append(f"- expanding the runtime's macros in the written-out expansion (its "
                     f"`--emit=dep-info` minus the plain crate's): "
                     f"{e['runtime macros'].describe()}")
        cpu = expansion_costs(res["expansion"], "cpu")
        lines.append("- expansion by CPU time (less disturbed by other load): " +
                     listing(cpu, CONTENDER_NAMES + [("core", "core parse and print"),
                                                    ("copy", "codec alone")]))
    if "blocks" in res:
        b = res["blocks"]
        for kind in ("wall", "cpu"):
            each = paired_cost(b["blocks-each"].of(kind), b["blocks-plain"].of(kind))
            block = paired_cost(b["blocks-block"].of(kind), b["blocks-plain"].of(kind))
            q = ratio(block.median, each.median)
            lines.append(f"- expansion of {res['functions']} functions in impl blocks of 50 "
                         f"({kind} time, `--emit=dep-info` minus the crate without attributes): "
                         f"one attribute per block {block.describe()}, one per function "
                         f"{each.describe()}, {times(q)}")
    if "check" in res:
        c = {k: v.wall for k, v in res["check"].items()}
        q = ratio(c["vesk"].median, c["plain"].median)
        lines.append(f"- a whole check of the crate with `#[vesk::instrument]` (expansion and "
                     f"checking): {c['vesk'].describe()}, {times(q)} the plain crate's "
                     f"{c['plain'].median:.2f} s")
        cpu = {k: v.cpu for k, v in res["check"].items()}
        q = ratio(cpu[EXPANDED].median, cpu["plain"].median)
        lines.append(f"- checking by CPU time: expanded crate {cpu[EXPANDED].median:.2f} s, plain "
                     f"{cpu['plain'].median:.2f} s, {times(q)}")
    return "\n".join(lines)


def to_json(res):
    def conv(v):
        if hasattr(v, "to_json"):
            return v.to_json()
        if isinstance(v, dict):
            return {k: conv(x) for k, x in v.items()}
        if isinstance(v, (list, tuple)):
            return [conv(x) for x in v]
        return v
    return conv(res)
