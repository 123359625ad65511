#!/usr/bin/env python3
"""Prints the value-tree figures against their limits, from one benchmark run."""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(b):
    return b["real_time"] * UNIT[b["time_unit"]]


def main(path):
    with open(path) as f:
        runs = {b["name"]: b for b in json.load(f)["benchmarks"] if b.get("run_type") != "aggregate"}
    lookup = seconds(runs["BM_KeyPathLookup3Levels"]) * 1e9
    merge = seconds(runs["BM_DeepMerge1000Into1000"]) * 1e3
    ours = seconds(runs["BM_JsonDecode100K_ValueTree"])
    bare = seconds(runs["BM_JsonDecode100K_LibraryBare"])
    rows = [
        ("key-path lookup, 3 levels", f"{lookup:.1f} ns", "<= 100 ns", lookup / 100),
        ("deep merge 1,000 into 1,000 keys", f"{merge:.3f} ms", "<= 1 ms", merge / 1.0),
        ("JSON decode 100 KB / library parse", f"{ours / bare:.2f}x", "<= 1.5x", ours / bare / 1.5),
    ]
    for name, figure, limit, ratio in rows:
        verdict = "ok" if ratio <= 1 else "OVER"
        print(f"{name:<40} {figure:>12}  limit {limit:<10} ratio to limit {ratio:.2f}  {verdict}")


if __name__ == "__main__":
    main(sys.argv[1])
