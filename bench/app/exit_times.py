#!/usr/bin/env python3
"""How long `ulvo --headless` takes to end while one of its servers stalls:
the configuration server, the news feed, the XITI collector or the Spring
collector holds every request for 30 s, in turn. For each, the app launches,
goes to the background (more hits and measurements queue behind the stalled
one) and is told `quit` or `terminate`; the time from that line to the end of
the process is printed beside its limit: `quit` 1 s, `terminate` its two
seconds' wait plus 1 s.

usage: exit_times.py [BUILD_DIR] [--ulvo PATH] [--no-settle-option] [--valgrind]
(--no-settle-option for a build without --settle-timeout: each command then
waits up to 10 s for the stalled request before it answers. --valgrind runs
the stalled-configuration `quit` once under valgrind's memory checker and
exits 1 if it reports an error: a ctest test of a plain build.)"""
import http.server
import os
import plistlib
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STALL_SECONDS = 30
LIMITS = {"quit": 1.0, "terminate": 3.0}
ROLES = ["config", "feed", "xiti", "spring"]
FEED = (b'<rss version="2.0"><channel><item><title>Sn\xc3\xb8</title>'
        b"<link>http://example.org/sno</link></item></channel></rss>")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(stalled, release, body, media_type):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if stalled:
                release.wait(STALL_SECONDS)
            try:
                self.send_response(200)
                self.send_header("Content-Type", media_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            except OSError:
                pass

        def log_message(self, *args):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def scenario(ulvo, role, verb, settle_option, wrapper=()):
    release = threading.Event()
    servers = {
        "config": serve(role == "config", release, b'{"default":{}}', "application/json"),
        "feed": serve(role == "feed", release, FEED, "application/rss+xml"),
        "xiti": serve(role == "xiti", release, b"GIF89a", "image/gif"),
        "spring": serve(role == "spring", release, b"", "text/plain"),
    }
    port = {name: s.server_address[1] for name, s in servers.items()}
    with tempfile.TemporaryDirectory() as home:
        with open(os.path.join(ROOT, "resources", "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        info.update({
            "WZConfigurationServerURL": f"http://127.0.0.1:{port['config']}/",
            "WZNewsSiteHost": f"127.0.0.1:{port['feed']}",
            "WZWeatherSiteHost": f"localhost:{port['feed']}",
            "ATTagInfoSubDomain": "127.0.0",
            "ATTagInfoLogDomain": f".1:{port['xiti']}",
            "SpringMeasurementDomain": f"localhost:{port['spring']}",
        })
        plist = os.path.join(home, "Info.plist")
        with open(plist, "wb") as f:
            plistlib.dump(info, f)
        argv = list(wrapper) + [ulvo, "--headless", "--home", home, "--info-plist", plist]
        if settle_option:
            argv += ["--settle-timeout", "0.5"]
        app = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=None if wrapper else subprocess.DEVNULL)
        app.stdout.readline()  # the launch
        for command in (["select 2"] if role == "feed" else []) + ["background"]:
            app.stdin.write(command.encode() + b"\n")
            app.stdin.flush()
            app.stdout.readline()
        start = time.perf_counter()
        app.stdin.write(verb.encode() + b"\n")
        app.stdin.flush()
        app.wait()
        elapsed = time.perf_counter() - start
    release.set()
    for server in servers.values():
        server.shutdown()
    return elapsed, app.returncode


def main(argv):
    build = "build"
    ulvo = None
    settle_option = True
    valgrind = False
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--ulvo":
            ulvo = args.pop(0)
        elif arg == "--no-settle-option":
            settle_option = False
        elif arg == "--valgrind":
            valgrind = True
        else:
            build = arg
    ulvo = ulvo or os.path.join(build, "src", "app", "ulvo")
    if valgrind:
        elapsed, code = scenario(ulvo, "config", "quit", settle_option,
                                 ["valgrind", "--error-exitcode=99", "--quiet"])
        print(f"valgrind, configuration stalls, quit: exit {code} after {elapsed:.2f} s")
        sys.exit(0 if code == 0 else 1)
    worst = 0.0
    for role in ROLES:
        for verb in ("quit", "terminate"):
            elapsed, code = scenario(ulvo, role, verb, settle_option)
            limit = LIMITS[verb]
            ok = elapsed <= limit and code == 0
            worst = max(worst, elapsed / limit)
            print(f"{role:<7} stalls, background, {verb:<10} {elapsed:6.2f} s  limit {limit:.0f} s"
                  f"  ratio {elapsed / limit:5.2f}  exit {code}  {'ok' if ok else 'MISSED'}")
    print(f"worst ratio to its limit: {worst:.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
