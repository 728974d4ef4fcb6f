#!/usr/bin/env python3
"""Drives the browser edition's page (dist/web) in headless Chromium for the
browser tests: serves the folder on 127.0.0.1 at a free port, starts Chromium
with SwiftShader's WebGL 2 and talks the DevTools protocol to it over
--remote-debugging-pipe. Each command prints one JSON object on standard
output; problems go to standard error with exit status 1.

  browser_page.py DIST still SECONDS OUT.png   ?still=S at 1920x1080, screenshotted
  browser_page.py DIST duration                the music's duration in the page
  browser_page.py DIST play START UNTIL        ?start=START&stats, clicked, the music
                                               read every half second until it is
                                               past UNTIL seconds (a minute at
                                               most), then Escape
  browser_page.py DIST nowebgl                 the page with WebGL off
  browser_page.py DIST steps STEP...           a visit in steps, autoplay allowed:
                                               the page after each step (state,
                                               music, full screen, canvases)

The steps:
  open=QUERY        the page with ?QUERY, until it settles (title, still or
                    message)
  click             a click in the middle of the window (the title)
  escape            the Escape key
  watch=SECONDS     the page every quarter second for SECONDS
  music=SECONDS     until the music is past SECONDS, at most a minute
  title=SECONDS     until the page shows its title, at most SECONDS
  ended=SECONDS     until the music element has ended, at most SECONDS
  window=WxH@RATIO  the window W x H CSS pixels at that device pixel ratio,
                    until the page has run two animation frames at that size
  shot=PATH         a screenshot, in device pixels

What the page reports carries "since_click": the seconds from the last click
(just before it was sent) to the report (just after it came), an upper bound
on how long the music can have played.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WIDTH, HEIGHT = 1920, 1080


class Server:
    """The folder over HTTP on 127.0.0.1, in a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser:
    """Headless Chromium with one page, driven over the DevTools pipe
    (fd 3 carries our messages in, fd 4 Chromium's out; each message is JSON
    ended by a NUL)."""

    def __init__(self, flags=()):
        self.profile = tempfile.mkdtemp(prefix="vesk-chromium-")
        to_chrome_r, to_chrome_w = os.pipe()
        from_chrome_r, from_chrome_w = os.pipe()

        def hand_over_pipes():
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)

        self.console = []
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--hide-scrollbars", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
             "--window-size=%d,%d" % (WIDTH, HEIGHT), *flags, "about:blank"],
            preexec_fn=hand_over_pipes, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.out = os.fdopen(to_chrome_w, "wb")
        self.inp = from_chrome_r
        self.pending = b""
        self.next_id = 0
        self.session = None
        self.clicked = None  # time.time() just before the last click was sent
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                  mobile=False)

    def _message(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.inp, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        self.out.flush()
        while True:
            reply = self._message()
            if reply.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                             for a in reply["params"]["args"]))
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)

    def wait_for_state(self, states, timeout):
        """Waits until body[data-state] is one of `states`; returns it."""
        end = time.time() + timeout
        state = None
        while time.time() < end:
            try:
                state = self.eval("document.body.dataset.state")
            except RuntimeError:
                state = None  # between two documents while the page loads
            if state in states:
                return state
            time.sleep(0.1)
        raise RuntimeError("the page stayed '%s' for %d s (waited for %s)" % (state, timeout, "/".join(states)))

    def key(self, name, code, key_code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=name, code=code, windowsVirtualKeyCode=key_code)

    def wait_for_console(self, start, timeout):
        """Waits until a console line starting with `start` has come."""
        end = time.time() + timeout
        while not any(line.startswith(start) for line in self.console):
            if time.time() > end:
                raise RuntimeError("no console line starting '%s' came in %d s" % (start, timeout))
            time.sleep(0.1)
            self.eval("0")  # the console's messages come in with the answers

    def since_click(self):
        return None if self.clicked is None else round(time.time() - self.clicked, 3)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def still(browser, url, seconds, out):
    started = time.time()
    browser.open(url + "?still=" + seconds)
    state = browser.wait_for_state(("still", "message"), 300)
    if state != "still":
        raise RuntimeError("the page shows a message: " + browser.eval("document.getElementById('message').textContent"))
    browser.screenshot(out)
    return {"state": state, "seconds": round(time.time() - started, 1)}


def duration(browser, url):
    browser.open(url)
    browser.wait_for_state(("title", "message"), 120)
    return {"state": browser.eval("document.body.dataset.state"),
            "duration": browser.eval("Module.veskMusic ? Module.veskMusic.duration : null")}


def click(browser, x, y):
    browser.clicked = time.time()
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)


def play(browser, url, start, until):
    browser.open(url + "?stats&start=" + start)
    browser.wait_for_state(("title", "message"), 120)
    click(browser, WIDTH // 2, HEIGHT // 2)
    browser.wait_for_state(("playing",), 10)
    positions, since_click = [], []
    end = time.time() + 60
    while not positions or positions[-1] <= float(until):
        if positions:
            time.sleep(0.5)
        if time.time() > end:
            raise RuntimeError("the music stood at %s s a minute after the click" % positions[-1])
        positions.append(browser.eval("Module.veskMusic.currentTime"))
        since_click.append(browser.since_click())
    paused_before = browser.eval("Module.veskMusic.paused")
    browser.key("Escape", "Escape", 27)
    state = browser.wait_for_state(("title",), 30)
    # The report is printed as the run ends; its last line names the sound.
    browser.wait_for_console("sound: ", 60)
    return {"positions": positions, "since_click": since_click, "paused_while_playing": paused_before,
            "state_after_escape": state, "paused_after_escape": browser.eval("Module.veskMusic.paused"),
            "console": browser.console}


def nowebgl(browser, url):
    browser.open(url)
    state = browser.wait_for_state(("message", "title", "still"), 60)
    return {"state": state, "message": browser.eval("document.getElementById('message').textContent"),
            "canvas_shown": browser.eval("!document.getElementById('screen').hidden")}


# What a step reports: the page's state, the music, full screen, the window
# and both canvases (shown, and their sizes in pixels).
SNAPSHOT = """(() => {
  const music = window.Module && Module.veskMusic;
  const canvas = (id) => {
    const element = document.getElementById(id);
    return {shown: !element.hidden, width: element.width, height: element.height};
  };
  return {state: document.body.dataset.state, position: music ? music.currentTime : null,
          paused: music ? music.paused : null, ended: music ? music.ended : null,
          full_screen: !!document.fullscreenElement, message: document.getElementById('message').textContent,
          window: [innerWidth, innerHeight], ratio: devicePixelRatio,
          title: canvas('title'), screen: canvas('screen')};
})()"""

# Resolves after two animation frames. The page handles a resize before the
# callbacks of the frame it comes in, and a run's frames are such callbacks:
# by then the page has followed the new size and drawn a frame at it.
TWO_FRAMES = "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))"


def step(browser, url, text):
    name, _, value = text.partition("=")
    started = time.time()
    extra = {}
    if name == "open":
        # The page before is marked, so that its state is not taken for the
        # next one's.
        browser.eval("document.body && (document.body.dataset.state = 'left')")
        browser.open(url + ("?" + value if value else ""))
        browser.wait_for_state(("title", "still", "message"), 120)
    elif name == "click":
        width, height = browser.eval("[innerWidth, innerHeight]")
        click(browser, width // 2, height // 2)
    elif name == "escape":
        browser.key("Escape", "Escape", 27)
    elif name == "watch":
        extra["samples"] = []
        end = started + float(value)
        while time.time() < end:
            time.sleep(0.25)
            sample = browser.eval(SNAPSHOT)
            sample["at"] = round(time.time() - started, 2)
            sample["since_click"] = browser.since_click()
            extra["samples"].append(sample)
    elif name == "music":
        end = started + 60
        while (browser.eval("Module.veskMusic.currentTime") or 0) <= float(value):
            if time.time() > end:
                raise RuntimeError("the music did not pass %s s in a minute; the page: %s"
                                   % (value, json.dumps(browser.eval(SNAPSHOT))))
            time.sleep(0.1)
    elif name == "title":
        browser.wait_for_state(("title",), float(value))
    elif name == "ended":
        end = started + float(value)
        while not browser.eval("Module.veskMusic.ended"):
            if time.time() > end:
                raise RuntimeError("the music did not end in %s s; the page: %s"
                                   % (value, json.dumps(browser.eval(SNAPSHOT))))
            time.sleep(0.05)
    elif name == "window":
        size, _, ratio = value.partition("@")
        width, height = (int(side) for side in size.split("x"))
        ratio = float(ratio or 1)
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                     mobile=False)
        end = started + 10
        while browser.eval("[innerWidth, innerHeight, devicePixelRatio]") != [width, height, ratio]:
            if time.time() > end:
                raise RuntimeError("the window did not become %s" % value)
            time.sleep(0.05)
        browser.eval(TWO_FRAMES)
    elif name == "shot":
        browser.screenshot(value)
    else:
        raise RuntimeError("unknown step " + text)
    result = browser.eval(SNAPSHOT)
    result.update(extra, step=text, seconds=round(time.time() - started, 2), since_click=browser.since_click())
    return result


def steps(browser, url, *texts):
    return {"steps": [step(browser, url, text) for text in texts], "console": browser.console}


def main(args):
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder, command, rest = args[0], args[1], args[2:]
    autoplay = ["--autoplay-policy=no-user-gesture-required"]
    flags = {"nowebgl": ["--disable-webgl2"], "play": autoplay, "steps": autoplay}
    server = Server(folder)
    browser = Browser(flags.get(command, []))
    try:
        if command == "still":
            result = still(browser, server.url, *rest)
        elif command == "duration":
            result = duration(browser, server.url)
        elif command == "play":
            result = play(browser, server.url, *rest)
        elif command == "nowebgl":
            result = nowebgl(browser, server.url)
        elif command == "steps":
            result = steps(browser, server.url, *rest)
        else:
            print("unknown command " + command, file=sys.stderr)
            return 2
    except Exception as error:
        print("browser_page: %s" % error, file=sys.stderr)
        for line in browser.console:
            print("console: " + line, file=sys.stderr)
        return 1
    finally:
        browser.close()
        server.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
