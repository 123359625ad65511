#!/usr/bin/env python3
"""How long `ulvo --headless` takes to end while one of its servers stalls:
the configuration server, the news feed, the XITI collector or the Spring
collector holds every request for 30 s, in turn. For each, the app launches,
goes to the background (more hits and measurements queue behind the stalled
one) and is told `quit` or `terminate`; the time from that line to the end of
the process is printed beside its limit: `quit` 1 s, `terminate` its two
seconds' wait plus 1 s.

With --desktop (under a display: xvfb-run -a dbus-run-session -- ...), the
desktop app instead: it launches in a window on the demo site (`ulvoctl serve
demo`), and the pointer clicks the window's close button (xdotool); the time
from the click to the end of the process is printed beside its limit, 1 s.

usage: exit_times.py [BUILD_DIR] [--ulvo PATH] [--no-settle-option] [--valgrind] [--desktop]
(--no-settle-option for a build without --settle-timeout: each command then
waits up to 10 s for the stalled request before it answers. --valgrind runs
the stalled-configuration `quit` once under valgrind's memory checker and
exits 1 if it reports an error: a ctest test of a plain build.)"""
import http.server
import json
import os
import plistlib
import re
import socket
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


def start_servers(role, release):
    return {
        "config": serve(role == "config", release, b'{"default":{}}', "application/json"),
        "feed": serve(role == "feed", release, FEED, "application/rss+xml"),
        "xiti": serve(role == "xiti", release, b"GIF89a", "image/gif"),
        "spring": serve(role == "spring", release, b"", "text/plain"),
    }


def write_info(home, servers, weather_host=None):
    port = {name: s.server_address[1] for name, s in servers.items()}
    with open(os.path.join(ROOT, "resources", "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    info.update({
        "WZConfigurationServerURL": f"http://127.0.0.1:{port['config']}/",
        "WZNewsSiteHost": f"127.0.0.1:{port['feed']}",
        "WZWeatherSiteHost": weather_host or f"localhost:{port['feed']}",
        "ATTagInfoSubDomain": "127.0.0",
        "ATTagInfoLogDomain": f".1:{port['xiti']}",
        "SpringMeasurementDomain": f"localhost:{port['spring']}",
    })
    plist = os.path.join(home, "Info.plist")
    with open(plist, "wb") as f:
        plistlib.dump(info, f)
    return plist


def scenario(ulvo, role, verb, settle_option, wrapper=()):
    release = threading.Event()
    servers = start_servers(role, release)
    with tempfile.TemporaryDirectory() as home:
        plist = write_info(home, servers)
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


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=30).stdout


def control(path, command):
    """One command over the desktop app's control socket; its JSON answer."""
    for _ in range(600):
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(path)
                s.sendall(command.encode() + b"\n")
                return json.loads(s.makefile().readline())
        except (FileNotFoundError, ConnectionRefusedError):
            time.sleep(0.05)
    raise RuntimeError("no control socket at " + path)


def window_close(ulvo, ulvoctl, role):
    """Seconds from a click on the window's close button to the end of the
    desktop app, while `role` stalls."""
    release = threading.Event()
    servers = start_servers(role, release)
    site = subprocess.Popen([ulvoctl, "serve", "demo", "--port", "0"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    port = re.search(r"127\.0\.0\.1:(\d+)", site.stdout.readline()).group(1)
    with tempfile.TemporaryDirectory() as home:
        plist = write_info(home, servers, f"localhost:{port}")
        sock = os.path.join(home, "control")
        app = subprocess.Popen([ulvo, "--home", os.path.join(home, "app"), "--info-plist", plist,
                                "--control-socket", sock, "--quit-after", "120"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if control(sock, "state").get("pagesLoaded", 0) > 0:
                break
            time.sleep(0.05)
        if role == "feed":
            control(sock, "select 2")
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(app.pid),
                         "--name", "^Ulvo$").split()[0]
        xdotool("windowmove", "--sync", window, "850", "0")
        width = int(re.search(r"Geometry: (\d+)x", xdotool("getwindowgeometry", window)).group(1))
        xdotool("windowraise", window, "mousemove", "--window", window, str(width - 20), "20")
        start = time.perf_counter()
        xdotool("click", "1")
        app.wait(60)
        elapsed = time.perf_counter() - start
    site.terminate()
    site.wait()
    release.set()
    for server in servers.values():
        server.shutdown()
    return elapsed, app.returncode


def main(argv):
    build = "build"
    ulvo = None
    settle_option = True
    valgrind = False
    desktop = False
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--ulvo":
            ulvo = args.pop(0)
        elif arg == "--no-settle-option":
            settle_option = False
        elif arg == "--valgrind":
            valgrind = True
        elif arg == "--desktop":
            desktop = True
        else:
            build = arg
    ulvo = ulvo or os.path.join(build, "src", "app", "ulvo")
    if valgrind:
        elapsed, code = scenario(ulvo, "config", "quit", settle_option,
                                 ["valgrind", "--error-exitcode=99", "--quiet"])
        print(f"valgrind, configuration stalls, quit: exit {code} after {elapsed:.2f} s")
        sys.exit(0 if code == 0 else 1)
    worst = 0.0
    if desktop:
        ulvoctl = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(ulvo))),
                               "tools", "ulvoctl", "ulvoctl")
        for role in ROLES:
            elapsed, code = window_close(ulvo, ulvoctl, role)
            limit = 1.0
            ok = elapsed <= limit and code == 0
            worst = max(worst, elapsed / limit)
            print(f"{role:<7} stalls, window close {elapsed:6.2f} s  limit {limit:.0f} s"
                  f"  ratio {elapsed / limit:5.2f}  exit {code}  {'ok' if ok else 'MISSED'}")
        print(f"worst ratio to its limit: {worst:.2f}")
        return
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
