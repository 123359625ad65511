#!/usr/bin/env python3
"""Prints the news feed reader's figures against its limits, all from one run.

    python3 bench/news/compare.py build-bench/bench-news.json

The JSON is bench_news's Google Benchmark output (scripts/bench writes it).
This script then asks the same executable for its generated feed, times
Python's feedparser (Debian's python3-feedparser) on that file, and measures
the peak memory of a streamed read in a fresh process.

Limits: the reader at least 60% of expat's own throughput with empty
handlers; at least 20 times feedparser's; peak memory growth while reading
at most twice the document size. Throughputs are per CPU second.
"""
import json
import os
import subprocess
import sys
import tempfile

FEEDPARSER_RUNS = 3
FEEDPARSER_SCRIPT = """
import sys, time, feedparser
data = open(sys.argv[1], 'rb').read()
best = None
for _ in range(int(sys.argv[2])):
    start = time.process_time()
    result = feedparser.parse(data)
    elapsed = time.process_time() - start
    best = elapsed if best is None else min(best, elapsed)
print(len(result.entries), best)
"""


def python_with_feedparser():
    for python in (sys.executable, "/usr/bin/python3"):
        if python and subprocess.run([python, "-c", "import feedparser"],
                                     capture_output=True).returncode == 0:
            return python
    sys.exit("feedparser is not installed (Debian package python3-feedparser)")


def rate(benchmarks, name):
    for b in benchmarks:
        if b["name"].split("/")[0] == name and b.get("run_type") != "aggregate":
            return b["bytes_per_second"]
    sys.exit(f"no result for {name} in the benchmark output")


def verdict(ok):
    return "ok" if ok else "FAILS"


def main(path):
    with open(path) as f:
        result = json.load(f)
    executable = result["context"]["executable"]
    expat = rate(result["benchmarks"], "BM_ExpatEmptyHandlers")
    reader = rate(result["benchmarks"], "BM_RSSFeedReader")

    with tempfile.TemporaryDirectory() as folder:
        feed = os.path.join(folder, "feed.xml")
        subprocess.run([executable, "--write-feed", feed], check=True)
        size = os.path.getsize(feed)
        out = subprocess.run([python_with_feedparser(), "-c", FEEDPARSER_SCRIPT, feed,
                              str(FEEDPARSER_RUNS)], check=True, capture_output=True,
                             text=True).stdout.split()
        entries, seconds = int(out[0]), float(out[1])
        feedparser_rate = size / seconds
        memory = json.loads(subprocess.run([executable, "--peak-memory", feed], check=True,
                                           capture_output=True, text=True).stdout)

    mb = 1e6
    to_expat = reader / expat
    to_feedparser = reader / feedparser_rate
    growth = memory["peakGrowth"] / memory["bytes"]
    print(f"feed: {size / mb:.2f} MB, 5,000 items (feedparser read {entries})")
    print(f"  expat, empty handlers   {expat / mb:8.1f} MB/s")
    print(f"  RSSFeedReader           {reader / mb:8.1f} MB/s")
    print(f"  feedparser              {feedparser_rate / mb:8.1f} MB/s (best of {FEEDPARSER_RUNS})")
    print(f"  reader / expat          {to_expat:8.2f}   limit >= 0.60  {verdict(to_expat >= 0.6)}")
    print(f"  reader / feedparser     {to_feedparser:8.1f}x  limit >= 20    "
          f"{verdict(to_feedparser >= 20)}")
    print(f"  peak memory growth      {memory['peakGrowth'] / mb:8.2f} MB = {growth:.2f} x the "
          f"document  limit <= 2.00  {verdict(growth <= 2.0)}")


if __name__ == "__main__":
    main(sys.argv[1])
