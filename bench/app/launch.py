#!/usr/bin/env python3
"""Headless launch time and peak memory of `ulvo --headless`, with a cached
configuration: from process start to the home page's first load request, over
repeated launches, side by side with starting /bin/true. Prints the medians
and the ratios: of the wall time to that request, and of the CPU time (user
and system, every thread) of the whole run, which ends at once after it.
With --instructions, also the instructions of one such run and of /bin/true
under callgrind (valgrind), the figure that does not move with the load on
the machine.

The configuration is cached the way a user's is: a first launch fetches it
from the development configuration server (`ulvoctl serve config`, on a free
port) and stores it; the server is then stopped, so every measured launch
must answer from that cache. Processes are started with posix_spawn, timed
from just before the spawn, so the figure holds as little of Python's own
process set-up as possible; the same holds for /bin/true. Peak memory is the
largest resident size of the measured `ulvo` processes themselves."""
import os
import plistlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIMIT_MS = 20.0
LIMIT_MB = 30.0
# The home page's first load request is the first navigation decision its
# web view asks for; the app logs it.
FIRST_LOAD = b"shouldStartLoadWithRequest"
CACHED_CONFIG_KEY = "WZRemoteConfigurationFactoryCachedConfigKey"
BUNDLE_IDENTIFIER = "no.ulvo.weather"


def spawn(argv, stdin=None, stderr=None):
    """Starts argv with the given pipe ends as stdin/stderr (else /dev/null),
    stdout to /dev/null. Returns (pid, start time)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    for fd, end in ((0, stdin), (2, stderr)):
        if end is None:
            actions.append((os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0))
        else:
            actions.append((os.POSIX_SPAWN_DUP2, end, fd))
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    return pid, start


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def launch(ulvo, home, info, wrapper=()):
    """One launch: seconds to the first load request, the CPU seconds of the
    whole run and the peak resident size in KiB."""
    in_read, in_write = os.pipe()
    err_read, err_write = os.pipe()
    pid, start = spawn([*wrapper, ulvo, "--headless", "--home", home, "--info-plist", info],
                       stdin=in_read, stderr=err_write)
    os.close(in_read)
    os.close(err_write)
    elapsed = None
    seen = b""
    while elapsed is None:
        chunk = os.read(err_read, 65536)
        if not chunk:
            break
        seen += chunk
        if FIRST_LOAD in seen:
            elapsed = time.perf_counter() - start
    os.write(in_write, b"quit\n")
    os.close(in_write)
    while os.read(err_read, 65536):
        pass
    os.close(err_read)
    _, status, usage = os.wait4(pid, 0)
    if elapsed is None:
        raise SystemExit("the home page made no load request:\n" + seen.decode(errors="replace"))
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"ulvo exited with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, cpu_seconds(usage), usage.ru_maxrss


def baseline():
    """/bin/true: its wall and CPU seconds."""
    pid, start = spawn(["/bin/true"])
    _, _, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, cpu_seconds(usage)


def instructions(argv, run):
    """Instructions (every thread) of one run of argv under callgrind; `run`
    starts it given the wrapper to put in front."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        run([shutil.which("valgrind") or "valgrind", "--tool=callgrind", "--callgrind-out-file=" + out])
        with open(out) as profile:
            for line in profile:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    raise SystemExit(f"callgrind gave no total for {argv[0]}")


def start_config_server(ulvoctl):
    server = subprocess.Popen([ulvoctl, "serve", "config", "--port", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()  # "configuration server: http://127.0.0.1:PORT/ serving ..."
    url = next((word for word in line.split() if word.startswith("http://")), None)
    if url is None:
        server.kill()
        raise SystemExit(f"the configuration server did not start: {line!r}")
    return server, url


def info_plist_with_server(url, folder):
    with open(os.path.join(ROOT, "resources/demo/Info.plist"), "rb") as source:
        info = plistlib.load(source)
    info["WZConfigurationServerURL"] = url
    path = os.path.join(folder, "Info.plist")
    with open(path, "wb") as target:
        plistlib.dump(info, target)
    return path


def has_cached_configuration(home):
    path = os.path.join(home, "Library/Preferences", BUNDLE_IDENTIFIER + ".plist")
    try:
        with open(path, "rb") as file:
            defaults = plistlib.load(file)
    except (OSError, plistlib.InvalidFileException):
        return False
    return any(key.startswith(CACHED_CONFIG_KEY) for key in defaults)


def main():
    args = [arg for arg in sys.argv[1:] if arg != "--instructions"]
    count_instructions = len(args) < len(sys.argv) - 1
    build = args[0] if args else os.path.join(ROOT, "build-bench")
    runs = int(args[1]) if len(args) > 1 else 21
    ulvo = os.path.join(build, "src/app/ulvo")
    ulvoctl = os.path.join(build, "tools/ulvoctl/ulvoctl")
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as scratch:
        server, url = start_config_server(ulvoctl)
        try:
            info = info_plist_with_server(url, scratch)
            launch(ulvo, home, info)  # fetches the configuration and caches it
        finally:
            server.terminate()
            server.wait()
        if not has_cached_configuration(home):
            raise SystemExit("the first launch did not cache the configuration")
        times, cpus, trues, true_cpus, peak_kib = [], [], [], [], 0
        for _ in range(runs):
            elapsed, cpu, peak = launch(ulvo, home, info)
            times.append(elapsed)
            cpus.append(cpu)
            peak_kib = max(peak_kib, peak)
            true_elapsed, true_cpu = baseline()
            trues.append(true_elapsed)
            true_cpus.append(true_cpu)
        if count_instructions:
            ulvo_ir = instructions([ulvo], lambda wrapper: launch(ulvo, home, info, wrapper))
            true_ir = instructions(["/bin/true"], lambda wrapper: subprocess.run(
                [*wrapper, "/bin/true"], stderr=subprocess.DEVNULL, check=True))
    peak_mb = peak_kib / 1024
    median_ms = statistics.median(times) * 1000
    true_ms = statistics.median(trues) * 1000
    cpu_ms = statistics.median(cpus) * 1000
    true_cpu_ms = statistics.median(true_cpus) * 1000
    print(f"headless launch to first load request   median {median_ms:7.2f} ms "
          f"(/bin/true {true_ms:.2f} ms, ratio {median_ms / true_ms:.1f}x)  "
          f"limit {LIMIT_MS:.0f} ms, ratio to limit {median_ms / LIMIT_MS:.2f} "
          f"{'ok' if median_ms <= LIMIT_MS else 'OVER'}")
    # /bin/true's CPU time can round to nothing on a coarse clock.
    cpu_ratio = f"{cpu_ms / true_cpu_ms:.1f}x" if true_cpu_ms > 0 else "n/a"
    print(f"CPU time of the run (launch, quit)      median {cpu_ms:7.2f} ms "
          f"(/bin/true {true_cpu_ms:.2f} ms, ratio {cpu_ratio})")
    if count_instructions:
        print(f"instructions of one run (callgrind)     {ulvo_ir / 1e6:7.2f} M  "
              f"(/bin/true {true_ir / 1e6:.2f} M, ratio {ulvo_ir / true_ir:.0f}x)")
    print(f"peak memory of a launch                  {peak_mb:7.1f} MB  "
          f"limit {LIMIT_MB:.0f} MB, ratio to limit {peak_mb / LIMIT_MB:.2f} "
          f"{'ok' if peak_mb <= LIMIT_MB else 'OVER'}")


if __name__ == "__main__":
    main()
