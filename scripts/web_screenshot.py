#!/usr/bin/python3
"""Makes docs/screenshot-web.png: the page of the web build (make web) in headless Chromium,
replaying a short session (five bursts, an obstacle wall, a drag, the bottom source) to its
end, where the page shows the checksum.
Usage: scripts/web_screenshot.py [build-web]"""

import os
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "web"))
from browser_session import Browser, StaticServer  # noqa: E402

SESSION = ["velmar-recording 1", "0 reshape 512 512"]
for frame, (x, y) in enumerate([(150, 160), (370, 130), (256, 300), (110, 400), (410, 390)]):
    SESSION += ["%d mouse 2 0 %d %d" % (frame * 4, x, y), "%d mouse 2 1 %d %d" % (frame * 4, x, y)]
SESSION += ["22 key 66 0 0", "23 mouse 0 0 200 220"]
SESSION += ["%d motion %d 220" % (24 + k, 200 + 8 * k) for k in range(14)]
SESSION += ["38 mouse 0 1 312 220", "39 key 66 0 0", "40 mouse 0 0 120 300",
            "41 motion 160 280", "42 motion 200 260", "43 mouse 0 1 200 260",
            "44 key 102 0 0", "150 key 102 0 0", "220 key 102 0 0"]


def main(web_build):
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "screenshot.rec"), "w") as out:
            out.write("\n".join(SESSION) + "\n")
        server = StaticServer(web_build, scratch)
        browser = Browser(scratch)
        try:
            browser.command("POST", "/window/rect", {"width": 1100, "height": 780})
            browser.open(server.url + "?replay=/extra/screenshot.rec")
            browser.wait_for("return velmarPage.state() === 'ended'", what="the replay's end")
            png = browser.screenshot_png()
        finally:
            browser.close()
            server.close()
    with open(os.path.join(root, "docs", "screenshot-web.png"), "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build-web"))
