"""The page in headless Chromium at the default grid: a frame's own work (input, step and
drawing, as the page's script times its call into the module), median over 300 frames while
density flows, the frames a second, and the size of the page's files compressed by gzip.
Run by make bench-web with the web build's folder as its argument."""

import gzip
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser_session import Browser, StaticServer  # noqa: E402

FRAMES = 300


def main(web_build):
    served = ["index.html", "page.js", "page.css", "index.js", "index.wasm"]
    compressed = sum(len(gzip.compress(open(os.path.join(web_build, name), "rb").read(), 9))
                     for name in served)
    print("page files: %d bytes gzip-compressed (%s)" % (compressed, ", ".join(served)))
    with tempfile.TemporaryDirectory() as scratch:
        server = StaticServer(web_build, scratch)
        browser = Browser(scratch)
        try:
            browser.open(server.url)
            browser.wait_for("return velmarPage.framesDrawn() > 10", what="the page")
            # The fluid moving: the bottom source and bursts, then the frames measured.
            for key in "f":
                browser.actions([{"type": "key", "id": "keys", "actions": [
                    {"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}])
            start = browser.run("return velmarPage.framesDrawn()")
            started = browser.run("return performance.now()")
            browser.wait_for("return velmarPage.framesDrawn() >= arguments[0] + %d" % FRAMES,
                             start, what="%d frames" % FRAMES)
            seconds = (browser.run("return performance.now()") - started) / 1000
            drawn = browser.run("return velmarPage.framesDrawn()") - start
            times = browser.run("return velmarPage.frameTimes()")[-FRAMES:]
        finally:
            browser.close()
            server.close()
    print("page frame's own work at N = 126: median %.2f ms, 90th percentile %.2f ms over %d"
          " frames" % (statistics.median(times), sorted(times)[int(len(times) * 0.9)],
                       len(times)))
    print("page frames a second: %.1f" % (drawn / seconds))


if __name__ == "__main__":
    main(sys.argv[1])
