#!/usr/bin/env python3
"""Headless launch time and peak memory of `ulvo --headless`, with a cached
configuration: from process start to the home page's first load request, over
repeated launches, side by side with starting /bin/true. Prints the medians
and the ratios."""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIMIT_MS = 20.0
LIMIT_MB = 30.0


def launch(ulvo, home, info):
    start = time.perf_counter()
    process = subprocess.Popen([ulvo, "--headless", "--home", home, "--info-plist", info],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    # The home page's first load request is the first navigation decision
    # its web view asks for; the app logs it.
    elapsed = None
    for line in process.stderr:
        if b"shouldStartLoadWithRequest" in line:
            elapsed = time.perf_counter() - start
            break
    process.stdin.write(b"quit\n")
    process.stdin.close()
    for _ in process.stderr:
        pass
    process.wait()
    if elapsed is None:
        raise SystemExit("the home page made no load request")
    return elapsed


def baseline():
    start = time.perf_counter()
    subprocess.run(["/bin/true"], check=True)
    return time.perf_counter() - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    ulvo = os.path.join(build, "src/app/ulvo")
    info = os.path.join(ROOT, "resources/demo/Info.plist")
    with tempfile.TemporaryDirectory() as home:
        launch(ulvo, home, info)  # fills the configuration cache (or finds no server)
        times, trues = [], []
        for _ in range(runs):
            times.append(launch(ulvo, home, info))
            trues.append(baseline())
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    median_ms = statistics.median(times) * 1000
    true_ms = statistics.median(trues) * 1000
    print(f"headless launch to first load request   median {median_ms:7.2f} ms "
          f"(/bin/true {true_ms:.2f} ms, ratio {median_ms / true_ms:.1f}x)  "
          f"limit {LIMIT_MS:.0f} ms, ratio to limit {median_ms / LIMIT_MS:.2f} "
          f"{'ok' if median_ms <= LIMIT_MS else 'OVER'}")
    print(f"peak memory of a launch                  {peak_mb:7.1f} MB  "
          f"limit {LIMIT_MB:.0f} MB, ratio to limit {peak_mb / LIMIT_MB:.2f} "
          f"{'ok' if peak_mb <= LIMIT_MB else 'OVER'}")


if __name__ == "__main__":
    main()
