"""The results as one Markdown table, the costs beside the goals, and as JSON."""
from stats import ratio

PEER_NAMES = {"syn2": "syn 2", "syn3": "syn 3"}

# Goals, as the largest acceptable ratio of vesk's figure to the peer's.
BUILD_GOAL = {"2": 0.5, "all": 1.0}
EXPANSION_GOAL_SYN = 0.25
EXPANSION_GOAL_IDENTITY = 2.0
CHECK_GOAL = 1.4


def times(r):
    return "n/a" if r is None else f"{r:.2f}×"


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
    for spec, (label, cold) in res["cold"].items():
        r = syn_ratios(cold["vesk"], cold)
        goal = BUILD_GOAL["all" if spec == "all" else "2"]
        rows.append(
            f"| cold build of the macro with its build dependencies (debug), {label} "
            f"| {cold['vesk'].describe()} | {cold['syn2'].describe()} | {cold['syn3'].describe()} "
            f"| {cold['identity'].describe()} | {ratio_text(r)} "
            f"| ≤ {goal:g}× syn: {verdict(goal, r)} |")
    if "expansion" in res:
        e = res["expansion"]
        r = syn_ratios(e["vesk"], e)
        ident = ratio(e["vesk"].median, e["identity"].median)
        ident_verdict = "met" if ident is not None and ident <= EXPANSION_GOAL_IDENTITY else "not met"
        rows.append(
            f"| expansion alone, {n} functions (rustc `--emit=dep-info`, attribute minus the "
            f"crate without it) | {e['vesk'].describe()} | {e['syn2'].describe()} "
            f"| {e['syn3'].describe()} | {e['identity'].describe()} "
            f"| {ratio_text(r, [f'{times(ident)} identity'])} "
            f"| ≤ {EXPANSION_GOAL_SYN:g}× syn: {verdict(EXPANSION_GOAL_SYN, r)}; "
            f"≤ {EXPANSION_GOAL_IDENTITY:g}× identity: {ident_verdict} |")
    if "check" in res:
        c = res["check"]
        q = ratio(c["expanded"].median, c["plain"].median)
        ok = "met" if q is not None and q <= CHECK_GOAL else "not met"
        rows.append(
            f"| checking the generated code, {n} functions (full check of the expanded crate "
            f"minus the plain crate) | {c['generated'].describe('+')} on "
            f"{c['plain'].median:.2f} s plain | — | — | plain {c['plain'].describe()} "
            f"| {times(q)} plain | ≤ {CHECK_GOAL:g}× plain: {ok} |")
    return "\n".join(rows)


def details(res):
    """Figures beside the table that say where the time goes."""
    lines = []
    if "expansion" in res:
        e = res["expansion"]
        r = syn_ratios(e["core"], e)
        lines.append(f"- vesk's core parse and print alone (`__reparse_in_core`, no code "
                     f"generated): {e['core'].describe()}, {ratio_text(r)}")
    if "check" in res:
        c = res["check"]
        q = ratio(c["vesk"].median, c["plain"].median)
        lines.append(f"- a whole check of the crate with `#[vesk::instrument]` (expansion and "
                     f"checking): {c['vesk'].describe()}, {times(q)} the plain crate's "
                     f"{c['plain'].median:.2f} s")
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
