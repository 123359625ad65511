#!/usr/bin/env python3
"""Prints the desktop shell's launch time (process start to the home page's
load finished) against a minimal WebKitGTK program loading the same page:
the medians of the repetitions, their ratio against the limit (1.3), and the
peak resident memory of each UI process."""
import json
import sys

LIMIT = 1.3
SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def main(path):
    with open(path) as f:
        result = json.load(f)
    medians, peaks, errors = {}, {}, []
    for b in result["benchmarks"]:
        name = b["name"].split("/")[1]
        if b.get("error_occurred"):
            errors.append(f"{name}: {b.get('error_message', 'failed')}")
            continue
        if "peak_rss_kb" in b:
            peaks[name] = max(peaks.get(name, 0), b["peak_rss_kb"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            medians[name] = b["real_time"] * SCALE[b["time_unit"]]
    for error in sorted(set(errors)):
        print(f"skipped: {error}")
    if "minimal_webkit" not in medians or "desktop_shell" not in medians:
        print("no launch figures (a display is needed: xvfb-run -a dbus-run-session)")
        return
    print(f"{'launch to page loaded':<24} {'median':>10}  {'peak RSS':>10}")
    for name in ("minimal_webkit", "desktop_shell"):
        print(f"{name:<24} {medians[name]:>7.0f} ms  {peaks.get(name, 0) / 1024:>6.1f} MiB")
    ratio = medians["desktop_shell"] / medians["minimal_webkit"]
    verdict = "within" if ratio <= LIMIT else "OVER"
    print(f"ratio shell / minimal: {ratio:.3f} (limit {LIMIT}; {verdict} the limit)")


if __name__ == "__main__":
    main(sys.argv[1])
