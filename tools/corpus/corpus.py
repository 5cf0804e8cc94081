#!/usr/bin/env python3
"""Helpers of the conformance run over the corpus crates.

  corpus.py dirs METADATA_JSON      the directory that holds the pinned crates' sources,
                                    then each crate's directory relative to it, one a line
  corpus.py audit CARGO_LOCK        fails when the fetched set holds an instrumentation library
  corpus.py summary LOG OUT         failures of a parse-check log grouped by message
"""
import hashlib
import json
import os
import re
import sys
from collections import defaultdict
from pathlib import Path


def pinned_dirs(metadata_path):
    meta = json.loads(Path(metadata_path).read_text())
    root = next(p for p in meta["packages"] if p["name"] == "vesk-corpus")
    pins = {d["name"]: d["req"].lstrip("=") for d in root["dependencies"]}
    dirs = {}
    for p in meta["packages"]:
        if pins.get(p["name"]) == p["version"]:
            dirs[p["name"]] = str(Path(p["manifest_path"]).parent)
    missing = sorted(set(pins) - set(dirs))
    if missing:
        sys.exit("corpus crates not found in the metadata: " + ", ".join(missing))
    base = os.path.commonpath(list(dirs.values()))
    print(base)
    for name in sorted(dirs):
        print(os.path.relpath(dirs[name], base))


# Function-instrumentation libraries may not be in the fetched set at all; the list of
# their digests is shared with the exporter's dependency check.
def refused_digests():
    kinds = {"family": set(), "marking": set(), "whole": set()}
    for line in (Path(__file__).parent / "refused-crates.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            kind, value = line.split()
            kinds[kind].add(value)
    return kinds["family"], kinds["marking"], kinds["whole"]


FAMILY_PREFIXES, MARKING_WORDS, WHOLE_NAMES = refused_digests()


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


def is_instrumentation_library(name):
    if digest(name) in WHOLE_NAMES:
        return True
    if any(digest(name[:end]) in FAMILY_PREFIXES for end in range(1, len(name) + 1)):
        return True
    return any(
        digest(name[start:end]) in MARKING_WORDS
        for start in range(len(name))
        for end in range(start + 1, len(name) + 1)
    )


def audit(lock_path):
    names = re.findall(r'^name = "([^"]+)"', Path(lock_path).read_text(), re.M)
    bad = sorted({n for n in names if is_instrumentation_library(n)})
    if bad:
        sys.exit("the corpus pulls in instrumentation libraries: " + ", ".join(bad))


def summary(log_path, out_path):
    line = re.compile(r"^(.*?):(\d+):(\d+): (.*)$")
    groups = defaultdict(list)
    final = ""
    for text in Path(log_path).read_text().splitlines():
        if text.startswith("parse-check: "):
            final = text
            continue
        m = line.match(text)
        if m:
            groups[m.group(4)].append(f"{m.group(1)}:{m.group(2)}:{m.group(3)}")
    out = [final, ""]
    for message, places in sorted(groups.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        out.append(f"{len(places):6d}  {message}")
        out.extend(f"          {p}" for p in places[:5])
    Path(out_path).write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"dirs": pinned_dirs, "audit": audit, "summary": summary}[cmd](*args)
