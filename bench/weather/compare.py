#!/usr/bin/env python3
"""Prints each navigation policy decision's time against its limit (1 us)."""
import json
import sys

LIMIT_NS = 1000.0
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main(path):
    with open(path) as f:
        result = json.load(f)
    worst = 0.0
    print(f"{'policy decision':<32} {'time':>10}  {'limit':>8}  ratio")
    for b in result["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        ns = b["real_time"] * SCALE[b["time_unit"]]
        ratio = ns / LIMIT_NS
        worst = max(worst, ratio)
        name = b["name"].removeprefix("decide/").removesuffix("_median")
        print(f"{name:<32} {ns:>7.1f} ns  {LIMIT_NS:>5.0f} ns  {ratio:.3f}")
    print(f"worst ratio to the limit: {worst:.3f} ({'within' if worst <= 1 else 'OVER'} the limit)")


if __name__ == "__main__":
    main(sys.argv[1])
