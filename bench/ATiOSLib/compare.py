#!/usr/bin/env python3
"""Prints the XITI tag's figures from one Google Benchmark run and their
ratios to the limits: hit building time, delivery through the hit queue
against a bare libcurl loop sending the same requests to the same collector
(interleaved batch by batch), offline inserts per second, replay time."""
import json
import sys


def main(path):
    with open(path) as f:
        runs = {b["name"]: b for b in json.load(f)["benchmarks"]
                if b.get("run_type") != "aggregate"}
    runs = {name.split("/")[0]: b for name, b in runs.items()}

    def seconds(name):
        b = runs[name]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        return b["real_time"] * scale

    rows = []
    build_us = seconds("BM_BuildHit") * 1e6
    rows.append(("build one hit", f"{build_us:.2f} us", "<= 1 us", 1 / build_us, build_us <= 1))

    delivery = next(b for name, b in runs.items() if name.startswith("BM_Delivery"))
    curl = delivery["curl_per_second"]
    queue = delivery["queue_per_second"]
    ratio = queue / curl
    rows.append(("delivery vs bare libcurl", f"{queue:.0f}/s vs {curl:.0f}/s = {ratio:.2f}",
                 ">= 0.95", ratio / 0.95, ratio >= 0.95))

    inserts = runs["BM_OfflineInsert"]["items_per_second"]
    rows.append(("offline inserts", f"{inserts:.0f}/s", ">= 20000/s", inserts / 20000,
                 inserts >= 20000))

    replay = seconds("BM_Replay10000")
    rows.append(("replay 10000 stored hits", f"{replay:.2f} s", "<= 5 s", 5 / replay,
                 replay <= 5))

    for name, figure, limit, margin, ok in rows:
        print(f"{name:<28} {figure:<36} limit {limit:<11} margin x{margin:.2f}  "
              f"{'ok' if ok else 'MISSED'}")


if __name__ == "__main__":
    main(sys.argv[1])
