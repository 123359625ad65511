#!/usr/bin/env python3
"""The feed reader against expat alone, by instructions and by time, for one
or more builds of bench_news side by side.

    python3 bench/news/instructions.py [--rounds N] BENCH_NEWS [BENCH_NEWS...]

Instructions: one read of the generated feed by each (bench_news --read-once),
counted by callgrind (valgrind) over that read alone; they hardly vary from
run to run. Time: the benchmarks BM_ExpatEmptyHandlers and BM_RSSFeedReader,
run N times (3 unless told), the builds taking turns so that they share the
machine's load; each round's ratio is of throughputs per CPU second, as
compare.py computes it. Passing the executable of an older build next to the
current one prints a before/after table.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def instructions(executable, which):
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={folder}/out",
             "--toggle-collect=*readWith*", executable, "--read-once", which],
            capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", out.stderr)
    if out.returncode != 0 or not found:
        sys.exit(f"{executable} --read-once {which} failed:\n{out.stderr}")
    return int(found.group(1))


def throughputs(executable):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.json")
        subprocess.run([executable, "--benchmark_filter=BM_RSSFeedReader|BM_ExpatEmptyHandlers",
                        f"--benchmark_out={path}", "--benchmark_out_format=json"],
                       check=True, capture_output=True)
        with open(path) as f:
            benchmarks = json.load(f)["benchmarks"]
    rates = {b["name"].split("/")[0]: b["bytes_per_second"] for b in benchmarks}
    return rates["BM_ExpatEmptyHandlers"], rates["BM_RSSFeedReader"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3, help="timed rounds (3)")
    parser.add_argument("executables", nargs="+", metavar="BENCH_NEWS")
    args = parser.parse_args()
    names = [os.path.relpath(e) for e in args.executables]
    width = max(len(n) for n in names)

    print("instructions per read of the 5 MB feed (callgrind)")
    print(f"  {'build':<{width}}  {'expat':>13}  {'reader':>13}  {'reader - expat':>14}"
          f"  {'expat / reader':>14}")
    for name, executable in zip(names, args.executables):
        expat = instructions(executable, "expat")
        reader = instructions(executable, "reader")
        print(f"  {name:<{width}}  {expat:>13,}  {reader:>13,}  {reader - expat:>14,}"
              f"  {expat / reader:>14.3f}")

    print("throughput per CPU second, reader / expat (each round: the builds in turn)")
    print(f"  {'round':<5}  " + "  ".join(f"{n:>{max(len(n), 22)}}" for n in names))
    for round_number in range(1, args.rounds + 1):
        cells = []
        for name, executable in zip(names, args.executables):
            expat, reader = throughputs(executable)
            cells.append(f"{reader / expat:.3f} ({reader / 1e6:.0f}/{expat / 1e6:.0f} MB/s)"
                         .rjust(max(len(name), 22)))
        print(f"  {round_number:<5}  " + "  ".join(cells), flush=True)


if __name__ == "__main__":
    main()
