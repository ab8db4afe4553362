"""The page in a real browser for the tests: a static server of the web build on 127.0.0.1,
Debian's chromedriver and headless Chromium, and a small WebDriver client over HTTP."""

import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

# How long a wait for the page may take before the test fails; never a fixed sleep.
PATIENCE_SECONDS = float(os.environ.get("VELMAR_TEST_PATIENCE", "1")) * 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class StaticServer:
    """Serves `folder` (and files added under /extra/) on 127.0.0.1 until closed."""

    def __init__(self, folder, extra_folder):
        self.extra = extra_folder

        class Handler(QuietHandler):
            def translate_path(inner, path):
                if path.startswith("/extra/"):
                    return os.path.join(extra_folder, os.path.basename(path.split("?")[0]))
                return super().translate_path(path)

        handler = functools.partial(Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class WebDriverError(RuntimeError):
    pass


class Browser:
    """Headless Chromium through chromedriver, one session, closed with close()."""

    def __init__(self, download_folder):
        self.port = free_port()
        self.profile = tempfile.mkdtemp(prefix="velmar-chromium-")
        self.driver = subprocess.Popen(
            [shutil.which("chromedriver") or "/usr/bin/chromedriver", "--port=%d" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        self.session = None
        deadline = time.monotonic() + PATIENCE_SECONDS
        while True:
            try:
                self._request("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    self.close()
                    raise
                time.sleep(0.05)
        arguments = ["--headless", "--no-sandbox", "--use-gl=angle", "--use-angle=swiftshader",
                     "--enable-unsafe-swiftshader", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-default-apps", "--window-size=1200,900",
                     "--user-data-dir=" + self.profile]
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        capabilities = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {
                "binary": chromium, "args": arguments,
                "prefs": {"download.default_directory": download_folder,
                          "download.prompt_for_download": False}}}}}
        self.session = self._request("POST", "/session", capabilities)["sessionId"]

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE_SECONDS) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def command(self, method, path, body=None):
        return self._request(method, "/session/%s%s" % (self.session, path), body)

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def run(self, script, *arguments):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(arguments)})

    def run_async(self, script, *arguments):
        return self.command("POST", "/execute/async", {"script": script, "args": list(arguments)})

    def wait_for(self, script, *arguments, what="the page"):
        """Returns the first truthy value of `script`, polled until the patience runs out."""
        deadline = time.monotonic() + PATIENCE_SECONDS
        while True:
            value = self.run(script, *arguments)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("waited %d s for %s" % (PATIENCE_SECONDS, what))
            time.sleep(0.05)

    def element(self, selector):
        found = self.command("POST", "/element", {"using": "css selector", "value": selector})
        return next(iter(found.values()))

    def actions(self, sources):
        self.command("POST", "/actions", {"actions": sources})
        self.command("DELETE", "/actions")

    def send_file(self, selector, path):
        self.command("POST", "/element/%s/value" % self.element(selector),
                     {"text": path, "value": list(path)})

    def screenshot_png(self):
        import base64
        return base64.b64decode(self.command("GET", "/screenshot"))

    def close(self):
        try:
            if self.session:
                self._request("DELETE", "/session/" + self.session)
        except (WebDriverError, urllib.error.URLError, ConnectionError):
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
