#!/usr/bin/env python3
"""Installs the build into a temporary prefix (DESTDIR) and checks it as a
user's machine would see it: the files, the desktop entry and metainfo under
their validators, the man pages, the completion, and the installed programs
run from a moved prefix with the source tree out of reach, writing only into
the user's folders.

usage: install_test.py BUILD-DIR SOURCE-DIR DESKTOP(0|1)
"""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE, DESKTOP = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
APP_ID = "no.ulvo.weather"


def run(args, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 120)
    return subprocess.run(args, **kwargs)


def isolation_works():
    """Whether this machine lets us run a program without network and with
    the source tree hidden (a user and mount namespace of our own)."""
    try:
        return run(["unshare", "-rmn", "true"]).returncode == 0
    except FileNotFoundError:
        return False


def snapshot(folder):
    """Every path under `folder` with its size and modification time."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            status = os.lstat(path)
            found[os.path.relpath(path, folder)] = (status.st_size, status.st_mtime_ns)
    return found


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="ulvo-install-")
        root = cls.temp.name
        stage = os.path.join(root, "stage")
        env = dict(os.environ, DESTDIR=stage)
        result = run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        # Moved after installing: the programs must find their resources
        # relative to themselves, not at the prefix they were built for.
        cls.prefix = os.path.join(root, "moved", "prefix")
        os.makedirs(os.path.dirname(cls.prefix))
        shutil.move(os.path.join(stage, "usr"), cls.prefix)
        cls.home = os.path.join(root, "home")
        cls.cwd = os.path.join(root, "cwd")
        os.makedirs(cls.home)
        os.makedirs(cls.cwd)
        cls.isolated = isolation_works()
        if not cls.isolated:
            print("no user namespaces: the installed programs run beside the source tree",
                  file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def program(self, args, stdin=None):
        """Runs an installed program as a user would: from elsewhere, with
        only HOME set for its data, and (where the machine allows) without
        network and with the source and build trees hidden."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("ULVO_") and k != "XDG_DATA_HOME"}
        env["HOME"] = self.home
        command = [self.path("bin/" + args[0])] + args[1:]
        if self.isolated:
            hide = f'mount -t tmpfs ulvo-hidden "{SOURCE}" && exec "$@"'
            command = ["unshare", "-rmn", "sh", "-c", hide, "sh"] + command
        return run(command, input=stdin, env=env, cwd=self.cwd)

    def test_files(self):
        expected = [
            "bin/ulvo", "bin/ulvoctl",
            "share/ulvo/Info.plist", "share/ulvo/images/site_logo.svg",
            "share/ulvo/demo/Info.plist", "share/ulvo/demo/site/index.html",
            "share/ulvo/config/ulvo-ios-conf-stage.json",
            "share/man/man1/ulvo.1.gz", "share/man/man1/ulvoctl.1.gz",
            "share/bash-completion/completions/ulvoctl",
            "share/doc/ulvo-tools/copyright", "share/doc/ulvo-tools/changelog.gz",
        ]
        desktop = [
            "bin/ulvo-desktop",
            f"share/applications/{APP_ID}.desktop",
            f"share/metainfo/{APP_ID}.metainfo.xml",
            f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
            "share/man/man1/ulvo-desktop.1.gz",
            "share/doc/ulvo/copyright",
        ]
        for relative in expected + (desktop if DESKTOP else []):
            with self.subTest(file=relative):
                self.assertTrue(os.path.isfile(self.path(relative)), relative)
        for program in ["ulvo", "ulvoctl"] + (["ulvo-desktop"] if DESKTOP else []):
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)
        if not DESKTOP:
            self.assertFalse(os.path.exists(self.path("share/applications")))

    @unittest.skipUnless(DESKTOP, "built without the desktop shell")
    def test_desktop_entry_and_metainfo_pass_their_validators(self):
        entry = self.path(f"share/applications/{APP_ID}.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry, encoding="utf-8") as text:
            lines = text.read().splitlines()
        for line in [f"Icon={APP_ID}", f"StartupWMClass={APP_ID}", "Exec=ulvo-desktop",
                     "Comment=WZs værtjeneste, basert på prognoser fra Vindra. "
                     "Time for time og langtidsvarsel."]:
            self.assertIn(line, lines)
        metainfo = self.path(f"share/metainfo/{APP_ID}.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(metainfo, encoding="utf-8") as text:
            xml = text.read()
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', xml)
        self.assertIn('xml:lang="en"', xml)

    def test_man_pages_render_cleanly_and_name_every_command(self):
        pages = ["ulvo", "ulvoctl"] + (["ulvo-desktop"] if DESKTOP else [])
        env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80",
                   MANPATH=self.path("share/man"))
        for page in pages:
            with self.subTest(page=page):
                # As lintian checks them: no warning from man and groff.
                result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                              self.path(f"share/man/man1/{page}.1.gz")], env=env)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
        with gzip.open(self.path("share/man/man1/ulvoctl.1.gz"), "rt") as page:
            text = page.read().replace("\\-", "-")
        for usage in ["favorites add TITLE URL", "serve demo [--root DIR] [--port 8089]",
                      "adtags add TAG... [--ttl SECONDS]", ".SH SYNOPSIS\n.B ulvoctl\n"]:
            self.assertIn(usage, text)

    def test_bash_completion(self):
        script = self.path("share/bash-completion/completions/ulvoctl")
        cases = [
            (["ulvoctl", "f"], "favorites feed"),
            (["ulvoctl", "--home", "/tmp", "fav"], "favorites"),
            (["ulvoctl", "favorites", ""], "list add remove move"),
            (["ulvoctl", "serve", "demo", "--p"], "--port"),
            (["ulvoctl", "--v"], "--version"),
            (["ulvoctl", "hits", "list", ""], ""),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                shell = (f'source "{script}"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                         '_ulvoctl; echo "${COMPREPLY[*]}"')
                result = run(["bash", "-c", shell, "bash"] + words)
                self.assertEqual(result.stdout.strip(), expected, result.stderr)

    def test_installed_programs_run_from_the_prefix_and_write_only_the_users_folders(self):
        # The installed bundle information is the one read: mark a copy.
        info = self.path("share/ulvo/Info.plist")
        with open(info, encoding="utf-8") as text:
            plist = text.read()
        self.assertIn("<string>000000</string>", plist)
        with open(info, "w", encoding="utf-8") as text:
            text.write(plist.replace("<string>000000</string>", "<string>424242</string>"))
        before = snapshot(self.prefix)

        result = self.program(["ulvoctl", "--help"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("favorites", result.stdout)
        for program in ["ulvo", "ulvoctl"]:
            result = self.program([program, "--version"])
            self.assertEqual((result.returncode, result.stdout.split()[0]), (0, program))
        result = self.program(["ulvoctl", "xiti", "hit", "--page", "p"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("s=424242&", result.stdout)

        # Without network the first run shows the offline behaviour of the
        # app on the real hosts. Where the machine cannot take the network
        # away, the demo bundle (every host on loopback, no server) stands in.
        args = ["ulvo", "--headless"]
        if not self.isolated:
            args += ["--info-plist", self.path("share/ulvo/demo/Info.plist")]
        result = self.program(args, stdin="state\nrequests\nquit\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        answers = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual([a.get("command") for a in answers], [None, "state", "requests", "quit"])
        launch, state, requests = answers[0], answers[1], answers[2]["requests"]
        self.assertEqual(state["front"]["class"], "WZMainWeatherViewController")
        self.assertEqual(launch["front"], state["front"])
        if self.isolated:
            self.assertEqual(state["front"]["url"], "http://ulvo.no?app=weatherapp")
        self.assertTrue(requests)
        self.assertTrue(all(r["failed"] for r in requests), requests)

        self.assertEqual(snapshot(self.prefix), before, "written under the prefix")
        self.assertEqual(os.listdir(self.cwd), [])
        data = os.path.join(self.home, ".local", "share", "ulvo")
        self.assertTrue(os.path.isfile(
            os.path.join(data, "Library", "Preferences", APP_ID + ".plist")))
        self.assertEqual(os.listdir(self.home), [".local"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
