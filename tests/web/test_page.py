"""The web page in headless Chromium against the desktop program: recordings replay to the
desktop's checksum, a session made in the page replays on the desktop to the page's checksum,
a saved picture has the desktop's pixels, and bad input is refused in the program's words.

Needs VELMAR_WEB_BUILD (the folder make web fills) and VELMAR_PROGRAM (the desktop program)."""

import glob
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_session import PATIENCE_SECONDS, Browser, StaticServer  # noqa: E402
from png_pixels import rgb_rows  # noqa: E402

WEB_BUILD = os.environ["VELMAR_WEB_BUILD"]
PROGRAM = os.environ["VELMAR_PROGRAM"]

# Clicks, drags, obstacle painting and the bottom source on the default grid.
LIVE_LIKE = """velmar-recording 1
0 reshape 512 512
2 mouse 2 0 100 100
2 mouse 2 1 100 100
5 key 102 0 0
10 mouse 0 0 200 300
11 motion 210 290
12 motion 230 280
13 mouse 0 1 230 280
40 key 66 0 0
41 mouse 0 0 300 300
42 motion 320 300
43 mouse 0 1 320 300
60 key 102 0 0
80 mouse 2 0 400 150
80 mouse 2 1 400 150
"""

# Settings changed while running, the grid twice, the drawing once.
SETTING_CHANGES = """velmar-recording 2
0 reshape 512 512
3 mouse 2 0 256 256
3 mouse 2 1 256 256
10 set dt 0.1
15 set visc 0.001
20 set grid 62
25 mouse 2 0 128 128
25 mouse 2 1 128 128
30 key 102 0 0
50 set draw smooth
60 set grid 254
70 mouse 2 0 300 100
70 mouse 2 1 300 100
90 key 102 0 0
"""

# Starting settings of its own, ended by Escape.
SETTINGS_AND_ESCAPE = """velmar-recording 1
#velmar-settings grid 62 dt 0.2 diff 0.25 visc 0
0 reshape 256 256
5 mouse 2 0 60 60
5 mouse 2 1 60 60
8 key 102 0 0
12 mouse 0 0 100 100
14 motion 120 110
15 mouse 0 1 120 110
40 key 27 0 0
"""


def desktop(arguments, cwd=None):
    """The desktop program's exit status and standard error."""
    done = subprocess.run([PROGRAM] + arguments, cwd=cwd, capture_output=True, text=True,
                          timeout=PATIENCE_SECONDS)
    return done.returncode, done.stderr


def desktop_checksum(recording_path):
    status, err = desktop(["--headless", "--replay", recording_path, "--checksum"])
    found = re.findall(r"^checksum ([0-9a-f]{16})$", err, re.MULTILINE)
    assert status == 0 and found, "the desktop replay failed: %s" % err
    return found[-1]


def wait_for_file(path):
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("waited for the download " + path)
        time.sleep(0.05)
    return path


class PageTest(unittest.TestCase):
    def setUp(self):
        self.files = tempfile.TemporaryDirectory(prefix="velmar-page-")
        self.extra = os.path.join(self.files.name, "served")
        self.downloads = os.path.join(self.files.name, "downloads")
        os.makedirs(self.extra)
        os.makedirs(self.downloads)
        self.server = StaticServer(WEB_BUILD, self.extra)
        self.browser = Browser(self.downloads)

    def tearDown(self):
        self.browser.close()
        self.server.close()
        self.files.cleanup()

    def serve(self, name, content):
        path = os.path.join(self.extra, name)
        with open(path, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)
        return path

    def open_page(self, query=""):
        self.browser.open(self.server.url + query)

    def message(self):
        return self.browser.run("return document.getElementById('message').textContent")

    def page_checksum_at_end(self):
        return self.browser.wait_for(
            "const state = velmarPage.state();"
            "return state === 'ended' ? velmarPage.checksum() : state === 'refused' &&"
            " 'refused: ' + document.getElementById('message').textContent",
            what="the session's end")

    def downloaded(self, button, name):
        self.browser.command("POST", "/element/%s/click" % self.browser.element(button), {})
        return wait_for_file(os.path.join(self.downloads, name))

    def escape_and_download(self):
        """After some frames more, Escape; the page's checksum and its downloaded recording."""
        frames = self.browser.run("return velmarPage.framesDrawn()")
        self.browser.wait_for("return velmarPage.framesDrawn() > arguments[0] + 20", frames,
                              what="frames after the input")
        self.browser.actions([{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": "\ue00c"}, {"type": "keyUp", "value": "\ue00c"}]}])
        checksum = self.page_checksum_at_end()
        return checksum, self.downloaded("#download-recording", "session.rec")

    def test_page_loads_and_draws(self):
        self.open_page()
        self.browser.wait_for("return velmarPage.framesDrawn() > 5", what="the first frames")
        self.browser.actions([{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": "f"}, {"type": "keyUp", "value": "f"}]}])
        self.browser.wait_for("return velmarPage.framesDrawn() > 60", what="frames after 'f'")
        shot = self.browser.command("GET", "/element/%s/screenshot"
                                    % self.browser.element("#fluid"))
        import base64
        rows = rgb_rows(base64.b64decode(shot))
        lit = sum(1 for row in rows for pixel in row if pixel != (0, 0, 0))
        self.assertGreater(lit, 100, "the canvas stays black after feeding density")
        self.assertEqual(self.message(), "")

    def test_recordings_replay_to_the_desktops_checksum(self):
        for name, recording in [("live-like.rec", LIVE_LIKE),
                                ("setting-changes.rec", SETTING_CHANGES),
                                ("settings-and-escape.rec", SETTINGS_AND_ESCAPE)]:
            with self.subTest(name):
                path = self.serve(name, recording)
                self.open_page("?replay=/extra/" + name)
                self.assertEqual(self.page_checksum_at_end(), desktop_checksum(path))
        with self.subTest("chosen with the file input"):
            path = os.path.join(self.extra, "setting-changes.rec")
            self.open_page()
            self.browser.wait_for("return velmarPage.framesDrawn() > 0", what="the page")
            self.browser.send_file("#replay-file", path)
            self.assertEqual(self.page_checksum_at_end(), desktop_checksum(path))

    def test_a_session_made_in_the_page_replays_on_the_desktop(self):
        self.open_page()
        self.browser.wait_for("return velmarPage.framesDrawn() > 2", what="the first frames")
        canvas = {"element-6066-11e4-a52e-4f735466cecf": self.browser.element("#fluid")}
        mouse = {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}}
        mouse["actions"] = [
            {"type": "pointerMove", "origin": canvas, "x": -100, "y": -120},
            {"type": "pointerDown", "button": 2}, {"type": "pointerUp", "button": 2},
            {"type": "pointerMove", "origin": canvas, "x": 10, "y": 40},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerMove", "origin": canvas, "x": 50, "y": 20, "duration": 200},
            {"type": "pointerUp", "button": 0}]
        self.browser.actions([mouse])
        self.browser.actions([{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": "f"}, {"type": "keyUp", "value": "f"}]}])
        dt = self.browser.element(".rate[data-setting='1'] input[type='text']")
        # Ctrl-A selects what the field shows, as a person replaces it.
        self.browser.command("POST", "/element/%s/value" % dt, {"text": "\ue009a\ue0000.1\ue007"})
        self.browser.command("POST", "/element/%s/click"
                             % self.browser.element("button[data-key='f']"), {})
        checksum, recording = self.escape_and_download()
        with open(recording) as text:
            lines = text.read()
        for expected in ["velmar-recording 2", " mouse 2 0 ", " mouse 0 0 ", " motion ",
                         " key 102 ", " set dt 0.1", " key 27 "]:
            self.assertIn(expected, lines)
        self.assertEqual(desktop_checksum(recording), checksum)

    def test_touch_is_recorded_as_the_mouse_and_replays_on_the_desktop(self):
        self.open_page()
        self.browser.wait_for("return velmarPage.framesDrawn() > 2", what="the first frames")
        canvas = {"element-6066-11e4-a52e-4f735466cecf": self.browser.element("#fluid")}
        finger = {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}}
        # Held still past half a second: a right click; then a finger that moves: a drag.
        finger["actions"] = [
            {"type": "pointerMove", "origin": canvas, "x": -60, "y": 30},
            {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 800},
            {"type": "pointerUp", "button": 0},
            {"type": "pointerMove", "origin": canvas, "x": 20, "y": -20},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerMove", "origin": canvas, "x": 70, "y": -40, "duration": 200},
            {"type": "pointerUp", "button": 0}]
        self.browser.actions([finger])
        checksum, recording = self.escape_and_download()
        with open(recording) as text:
            events = [line.split()[1:] for line in text if line[0].isdigit()]
        mouse = [e for e in events if e[0] in ("mouse", "motion")]
        def near(event, kind, x, y):
            # The element's centre may fall between pixels: within one of where it was put.
            self.assertEqual(event[:3], kind)
            self.assertLessEqual(abs(int(event[3]) - x) + abs(int(event[4]) - y), 2, event)

        # 256 - 60, 256 + 30: where the finger rested, in canvas pixels; no left press first.
        near(mouse[0], ["mouse", "2", "0"], 196, 286)
        near(mouse[1], ["mouse", "2", "1"], 196, 286)
        near(mouse[2], ["mouse", "0", "0"], 276, 236)
        self.assertIn("motion", [e[0] for e in mouse[3:]])
        self.assertEqual(mouse[-1][:3], ["mouse", "0", "1"])
        self.assertEqual(desktop_checksum(recording), checksum)

    def test_a_saved_picture_has_the_desktops_pixels(self):
        # The desktop draws cell by cell, as the recording asks; the page draws layers.
        cells = LIVE_LIKE.replace("velmar-recording 1\n0 reshape 512 512\n",
                                  "velmar-recording 2\n0 reshape 512 512\n1 set draw cells\n")
        self.assertIn("set draw cells", cells)
        path = self.serve("cells.rec", cells)
        self.open_page("?replay=/extra/cells.rec")
        self.page_checksum_at_end()
        picture = self.downloaded("#save-picture", "frame.png")
        pictures = os.path.join(self.files.name, "desktop")
        os.makedirs(pictures)
        status, err = desktop(["--headless", "--replay", path, "--png", pictures])
        self.assertEqual(status, 0, err)
        last = sorted(glob.glob(os.path.join(pictures, "frame-*.png")))[-1]
        with open(picture, "rb") as page_png, open(last, "rb") as desktop_png:
            page_rows, desktop_rows = rgb_rows(page_png.read()), rgb_rows(desktop_png.read())
        self.assertEqual(len(page_rows), len(desktop_rows))
        differing = sum(1 for a, b in zip(page_rows, desktop_rows)
                        for p, q in zip(a, b) if p != q)
        self.assertEqual(differing, 0, "pixels that differ from the desktop's --png")

    def test_bad_input_is_refused_in_the_programs_words(self):
        for query, arguments in [("?grid=31", ["--grid=31"]), ("?dt=0", ["--dt=0"]),
                                 ("?visc=-1", ["--visc=-1"]), ("?draw=fancy", ["--draw=fancy"]),
                                 ("?panel=2", ["--panel=2"]), ("?speed=3", ["--speed=3"])]:
            with self.subTest(query):
                status, err = desktop(arguments)
                self.assertEqual(status, 2)
                self.open_page(query)
                self.browser.wait_for("return document.getElementById('message').textContent",
                                      what="the refusal")
                self.assertEqual(self.message(), err.strip())
                self.assertEqual(self.browser.run("return velmarPage.framesDrawn()"), 0)
        for name, content in [("bad-line.rec", "velmar-recording 1\n0 key 102 0 0\n3 jump 1 2\n"),
                              ("backwards.rec", "velmar-recording 1\n9 key 102 0 0\n3 key 102 0 0\n"),
                              ("set-in-v1.rec", "velmar-recording 1\n3 set dt 0.1\n")]:
            with self.subTest(name):
                self.serve(name, content)
                status, err = desktop(["--headless", "--replay", name], cwd=self.extra)
                self.assertEqual(status, 2)
                self.open_page("?replay=/extra/" + name)
                self.browser.wait_for("return document.getElementById('message').textContent",
                                      what="the refusal")
                self.assertEqual(self.message(), err.strip())
                self.assertEqual(self.browser.run("return velmarPage.framesDrawn()"), 0)
        for name, content in [("binary.rec", b"velmar-recording 1\n\x00\x01\x02"),
                              ("empty.rec", b"")]:
            with self.subTest(name):
                self.serve(name, content)
                self.open_page("?replay=/extra/" + name)
                self.browser.wait_for("return document.getElementById('message').textContent",
                                      what="the refusal")
                self.assertRegex(self.message(), "^" + re.escape(name) + ": not a recording")
                self.assertEqual(self.browser.run("return velmarPage.framesDrawn()"), 0)
        with self.subTest("a module that does not load"):
            broken = os.path.join(self.files.name, "broken")
            os.makedirs(broken)
            for name in ["index.html", "page.js", "page.css", "index.js"]:
                with open(os.path.join(WEB_BUILD, name), "rb") as source:
                    content = source.read()
                with open(os.path.join(broken, name), "wb") as copy:
                    copy.write(content)
            with open(os.path.join(broken, "index.wasm"), "wb") as wasm:
                wasm.write(b"not a module")
            elsewhere = StaticServer(broken, self.extra)
            try:
                self.browser.open(elsewhere.url)
                self.browser.wait_for("return document.getElementById('message').textContent",
                                      what="the failure")
                self.assertIn("the module could not be loaded", self.message())
            finally:
                elsewhere.close()
        with self.subTest("another site"):
            self.open_page("?replay=http://example.invalid/a.rec")
            self.browser.wait_for("return document.getElementById('message').textContent",
                                  what="the refusal")
            self.assertIn("own site", self.message())


if __name__ == "__main__":
    unittest.main()
