#!/usr/bin/env python3
"""Prints the desktop application's launch time (process start to the home
page's load finished) against a minimal WebKitGTK program loading the same
page, launched side by side in each repetition: the medians and the peak
resident memory of each UI process, and both ratios against the goal."""
import json
import statistics
import sys

GOAL = 1.05


def verdict(ratio):
    return "within" if ratio <= GOAL else "OVER"


def main(path):
    with open(path) as f:
        result = json.load(f)
    runs = [b for b in result["benchmarks"] if b.get("run_type") == "iteration"]
    errors = {b.get("error_message", "failed") for b in runs if b.get("error_occurred")}
    for error in sorted(errors):
        print(f"skipped: {error}")
    runs = [b for b in runs if not b.get("error_occurred") and "shell_ms" in b]
    if not runs:
        print("no launch figures (a display is needed: xvfb-run -a dbus-run-session)")
        return
    rows = []
    for name in ("minimal", "shell"):
        times = [b[f"{name}_ms"] for b in runs]
        peak = max(b[f"{name}_peak_rss_kb"] for b in runs) / 1024
        rows.append((name, statistics.median(times), peak, len(times)))
    print(f"{'launch to page loaded':<24} {'median':>10}  {'peak RSS':>10}  runs")
    for name, median, peak, count in rows:
        label = "minimal WebKitGTK" if name == "minimal" else "ulvo (desktop)"
        print(f"{label:<24} {median:>7.0f} ms  {peak:>6.1f} MiB  {count}")
    time_ratio = rows[1][1] / rows[0][1]
    memory_ratio = rows[1][2] / rows[0][2]
    print(f"launch ratio ulvo / minimal: {time_ratio:.3f} (goal {GOAL}; {verdict(time_ratio)})")
    print(f"peak memory ratio ulvo / minimal: {memory_ratio:.3f} (goal {GOAL}; "
          f"{verdict(memory_ratio)})")


if __name__ == "__main__":
    main(sys.argv[1])
