#!/usr/bin/env python3
"""Prints a Google Benchmark JSON result as one line per benchmark."""
import json
import sys


def main(path):
    with open(path) as f:
        result = json.load(f)
    for b in result["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        extra = ""
        if "items_per_second" in b:
            extra = f"  {b['items_per_second']:.0f} items/s"
        if "bytes_per_second" in b:
            extra += f"  {b['bytes_per_second'] / 1e6:.1f} MB/s"
        print(f"{b['name']:<60} {b['real_time']:>12.1f} {b['time_unit']}{extra}")


if __name__ == "__main__":
    main(sys.argv[1])
