#!/usr/bin/env python3
"""Prints Spring's speed figures from one Google Benchmark JSON run and
checks them against the limits:
- a push into a full buffer of capacity 1,000 is at least 20 times faster
  than rewriting the whole list per push (the baseline of the same run);
- push time stays flat as the capacity grows from 100 to 10,000 (at most
  1.5 times the fastest of the three);
- a small event (3 string fields) is written in transport text at least
  1,000,000 times per second.
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = {b["name"]: b for b in json.load(f)["benchmarks"]
                if b.get("run_type", "iteration") == "iteration"}

    def ns(name):
        b = runs[name]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        return b["real_time"] * scale

    failures = 0

    def check(label, ok, text):
        nonlocal failures
        failures += 0 if ok else 1
        print(f"{'ok  ' if ok else 'FAIL'} {label:<44} {text}")

    journal = ns("BM_PushFull_Journal/1000")
    baseline = ns("BM_PushFull_RewriteBaseline/1000")
    ratio = baseline / journal
    check("push, capacity 1000, vs whole rewrite", ratio >= 20,
          f"{journal / 1e3:8.2f} us vs {baseline / 1e3:8.2f} us: {ratio:6.1f}x (limit >= 20x)")

    sizes = [100, 1000, 10000]
    times = [ns(f"BM_PushFull_Journal/{size}") for size in sizes]
    spread = max(times) / min(times)
    detail = ", ".join(f"{size}: {t / 1e3:.2f} us" for size, t in zip(sizes, times))
    check("push flat from capacity 100 to 10000", spread <= 1.5,
          f"{detail}; max/min {spread:.2f} (limit <= 1.5)")

    encode = runs["BM_EncodeSmallEvent"]["items_per_second"]
    check("encode small event", encode >= 1e6, f"{encode / 1e6:8.2f} M/s (limit >= 1 M/s)")

    synced = ns("BM_PushFull_JournalSynced/1000")
    synced_baseline = ns("BM_PushFull_RewriteSyncedBaseline/1000")
    print(f"info push with fdatasync, capacity 1000, vs synced whole rewrite  "
          f"{synced / 1e3:8.2f} us vs {synced_baseline / 1e3:8.2f} us: "
          f"{synced_baseline / synced:6.1f}x")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
