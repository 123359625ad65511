#!/usr/bin/env python3
"""Prints the weather room's figures against their limits, measured in one run.

- a navigation policy decision: at most 1 us;
- a favourites change with 1,000 places (add, remove, move): at most 2 ms.
  "op" is what the caller waits for (the change, the URL index and the
  list written to the file by an atomic replace); "until_saved" also waits
  for the writer thread's sync to disk, which the disk's sync latency
  decides;
- reading 20,000 favourites from a binary property list: at most 1.5 times
  the read of the same list in XML (printed as a ratio of the two).
"""
import json
import sys

SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
GROUPS = [
    # (title, name prefix, limit in ns, unit shown)
    ("policy decision", "decide/", 1e3, "us"),
    ("favourites, 1,000 places: op", None, 2e6, "ms"),
    ("favourites, 1,000 places: until_saved", None, 2e6, "ms"),
]


def group_of(name):
    if name.startswith("decide/"):
        return 0
    if "/until_saved" in name:
        return 2
    if "/op" in name:
        return 1
    return None


READ_RATIO_LIMIT = 1.5


def print_read_ratio(result):
    """The binary read of 20,000 favourites against the XML read."""
    times = {}
    for b in result["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        for form in ("xml", "binary"):
            if b["name"].startswith(f"read/{form}"):
                times[form] = b["real_time"] * SCALE[b["time_unit"]]
    if len(times) != 2:
        return
    ratio = times["binary"] / times["xml"]
    verdict = "within" if ratio <= READ_RATIO_LIMIT else "OVER"
    print(f"{'favourites read, 20,000 places':<40} {'time':>10}")
    for form in ("xml", "binary"):
        print(f"  {form:<38} {times[form] / 1e6:>7.3f} ms")
    print(f"  binary / xml: {ratio:.2f} (limit {READ_RATIO_LIMIT}, ratio to the limit "
          f"{ratio / READ_RATIO_LIMIT:.2f}, {verdict} the limit)\n")


def main(path):
    with open(path) as f:
        result = json.load(f)
    rows = {i: [] for i in range(len(GROUPS))}
    for b in result["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        group = group_of(b["name"])
        if group is None:
            continue
        ns = b["real_time"] * SCALE[b["time_unit"]]
        name = b["name"].removeprefix("decide/").removesuffix("_median")
        name = name.removesuffix("/real_time")
        rows[group].append((name, ns))
    print_read_ratio(result)
    for i, (title, _, limit, unit) in enumerate(GROUPS):
        if not rows[i]:
            continue
        scale = SCALE[unit]
        print(f"{title:<40} {'time':>10}  {'limit':>8}  ratio")
        worst = 0.0
        for name, ns in rows[i]:
            ratio = ns / limit
            worst = max(worst, ratio)
            print(f"  {name:<38} {ns / scale:>7.3f} {unit}  {limit / scale:>5.0f} {unit}  {ratio:.3f}")
        verdict = "within" if worst <= 1 else "OVER"
        print(f"  worst ratio to the limit: {worst:.3f} ({verdict} the limit)\n")


if __name__ == "__main__":
    main(sys.argv[1])
