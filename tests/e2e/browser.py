"""Headless Chromium for the end-to-end checks of the web pages, driven over
the DevTools protocol on a pipe (--remote-debugging-pipe): no network, no
package beyond Chromium itself. The script that reads the rendered rows and
colours is the harness's, run with Runtime.evaluate; the pages have none.

Chromium is taken from NOTICOR_CHROMIUM when it is set, else found on PATH.
"""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

NAMES = ("chromium", "chromium-browser", "google-chrome", "chrome")
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", "--window-size=1200,900"]


def find_chromium():
    """Returns the Chromium to run; raises when there is none."""
    chosen = os.environ.get("NOTICOR_CHROMIUM")
    if chosen:
        return chosen
    for name in NAMES:
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError("no Chromium found: install it (scripts/install-deps test) or set NOTICOR_CHROMIUM")


class Browser:
    """One Chromium with a fresh profile; ended, with its profile, by close()."""

    def __init__(self, timeout=30.0):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="noticor-chromium-")
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()
        flags = FLAGS + ["--user-data-dir=" + self.profile]
        # Chromium will not start as root without it; a user's run keeps the sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")

        def pipes_at_3_and_4():
            reading, writing = os.dup(commands_read), os.dup(replies_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        # Python's descriptors are not inherited: only 0-2 and the two set at 3 and 4 reach Chromium.
        self.process = subprocess.Popen([find_chromium()] + flags + ["about:blank"], preexec_fn=pipes_at_3_and_4,
                                        close_fds=False, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(replies_write)
        self.pending = b""
        self.next_id = 0

    def _message(self, wanted):
        """Returns the first message for which wanted is true, within the timeout."""
        deadline = time.monotonic() + self.timeout
        while True:
            while b"\0" in self.pending:
                raw, self.pending = self.pending.split(b"\0", 1)
                message = json.loads(raw)
                if wanted(message):
                    return message
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.replies], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer in %.0f s" % self.timeout)
            chunk = os.read(self.replies, 1 << 16)
            if not chunk:
                raise EOFError("Chromium ended")
            self.pending += chunk

    def call(self, method, params=None, session=None):
        """Sends one command and returns its result; raises on an error reply."""
        self.next_id += 1
        number = self.next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        reply = self._message(lambda m: m.get("id") == number)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]

    def open(self, path, reduced_motion=True):
        """Loads a file in a new tab and returns the tab once it has loaded.

        With reduced_motion the page sees prefers-reduced-motion: reduce, so
        that blinking text holds still while its colour is read."""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        if reduced_motion:
            self.call("Emulation.setEmulatedMedia",
                      {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]}, session)
        self.call("Page.enable", session=session)
        self.call("Page.navigate", {"url": "file://" + os.path.abspath(path)}, session)
        self._message(lambda m: m.get("method") == "Page.loadEventFired" and m.get("sessionId") == session)
        return Tab(self, session)

    def close(self):
        try:
            self.call("Browser.close")
        except (OSError, EOFError, TimeoutError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.replies)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


class Tab:
    """A loaded page."""

    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def evaluate(self, expression):
        """Returns the value of a JavaScript expression in the page (JSON-like values)."""
        result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                   self.session)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def screen_rows(self):
        """Returns the rendered text of the page's screen, row by row."""
        return self.evaluate("document.querySelector('pre.screen').innerText.split('\\n')")

    def cell_colours(self, cells):
        """Returns [colour, background] as computed for each (row, column) of the screen, from 0."""
        return self.evaluate("""(() => {
            const pre = document.querySelector('pre.screen');
            const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
            const found = {};
            let row = 0, column = 0;
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                for (const c of node.data) {
                    if (c === '\\n') { row += 1; column = 0; continue; }
                    found[row + ',' + column] = node.parentElement;
                    column += 1;
                }
            }
            const paper = getComputedStyle(pre).backgroundColor;
            return %s.map(([r, c]) => {
                const element = found[r + ',' + c];
                if (!element) return null;
                const style = getComputedStyle(element);
                const back = style.backgroundColor === 'rgba(0, 0, 0, 0)' ? paper : style.backgroundColor;
                return [style.color, back, style.animationName];
            });
        })()""" % json.dumps([list(cell) for cell in cells]))

    def markup(self):
        """Returns the elements and the attributes the page's DOM holds, as two sorted lists."""
        return self.evaluate("""(() => {
            const elements = new Set(), attributes = new Set();
            for (const element of document.querySelectorAll('*')) {
                elements.add(element.tagName.toLowerCase());
                for (const attribute of element.attributes) attributes.add(attribute.name);
            }
            return [[...elements].sort(), [...attributes].sort()];
        })()""")
