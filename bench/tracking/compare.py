#!/usr/bin/env python3
"""Prints the tracking manager's delivery cost against the delivery from
versions kept for ever (the way the adapter list was published before
replaced versions were freed), from one benchmark run.

    python3 bench/tracking/compare.py build-bench/bench-tracking.json

Limit: delivery to three adapters at most 1.2 times the baseline's time.
Times are CPU times (the median when the run has repetitions), so a busy
machine does not count its other work against either side.
"""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(b):
    return b["cpu_time"] * UNIT[b["time_unit"]]


def main(path):
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    runs = {b["name"]: b for b in benchmarks if b.get("run_type") != "aggregate"}
    runs.update({b["run_name"]: b for b in benchmarks if b.get("aggregate_name") == "median"})
    manager = seconds(runs["BM_Deliver3Adapters_Manager"])
    baseline = seconds(runs["BM_Deliver3Adapters_RetainedBaseline"])
    ratio = manager / baseline
    print(f"delivery to 3 adapters, freeing versions   {manager * 1e9:8.1f} ns")
    print(f"delivery to 3 adapters, versions kept      {baseline * 1e9:8.1f} ns")
    print(f"ratio {ratio:.2f}  limit <= 1.20  {'ok' if ratio <= 1.2 else 'OVER'}")


if __name__ == "__main__":
    main(sys.argv[1])
