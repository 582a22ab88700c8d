"""Debian's Chromium, headless, driven through the DevTools protocol on a pipe (no port,
no other package): the browser reads commands on its descriptor 3 and writes answers and
events on 4, each message JSON ended by a NUL byte.

    with Chromium(profile_dir) as browser:
        page = browser.new_page()             # a tab, its session attached
        page.navigate("file:///.../index.html")
        page.wait_for("document.body.dataset.state === 'ready'")
        page.evaluate("window.plenta.version")  # -> "0.1.0"
        browser.requests                       # every URL the tab and its workers asked for

Every wait has a deadline and waits on what the page says, never on time alone.
"""
import json
import os
import queue
import shutil
import subprocess
import threading
import time

# The flags that keep a headless Chromium from any connection of its own: no background
# networking, component updates, sync or QUIC, no first-run work, a fresh profile.
QUIET_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def chromium_path():
    """The chromium on PATH (PLENTA_CHROMIUM names another), or None."""
    return os.environ.get("PLENTA_CHROMIUM") or shutil.which("chromium")


class PageError(Exception):
    pass


class Chromium:
    def __init__(self, profile, extra_flags=()):
        self.profile = str(profile)
        self.extra_flags = list(extra_flags)
        self.messages = {}
        self.events = queue.Queue()
        self.requests = []
        self.lock = threading.Condition()
        self.next_id = 0

    def __enter__(self):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        flags = QUIET_FLAGS + [f"--user-data-dir={self.profile}", "--remote-debugging-pipe"] + self.extra_flags
        # The sandbox stays on for every user but root, whom Chromium refuses to start with it.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        # The browser's descriptors 3 and 4 are the pipe's ends.
        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self.process = subprocess.Popen(
            ["/bin/sh", "-c", f'exec "$@" 3<&{to_browser_read} 4>&{from_browser_write}', "chromium",
             chromium_path(), *flags, "about:blank"],
            pass_fds=(to_browser_read, from_browser_write), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        return self

    def __exit__(self, *exc):
        try:
            self.command("Browser.close", timeout=10)
        except Exception:  # noqa: BLE001 - a browser that is gone already
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        self.reader.join(timeout=10)
        os.close(self.from_browser)
        self.log.close()

    def _read(self):
        buffer = b""
        while True:
            try:
                data = os.read(self.from_browser, 1 << 20)
            except OSError:
                data = b""
            if not data:
                with self.lock:
                    self.messages[None] = {"error": {"message": "the browser closed its pipe"}}
                    self.lock.notify_all()
                return
            buffer += data
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                if "id" in message:
                    with self.lock:
                        self.messages[message["id"]] = message
                        self.lock.notify_all()
                else:
                    method = message.get("method")
                    if method == "Network.requestWillBeSent":
                        self.requests.append(message["params"]["request"]["url"])
                    elif (method == "Target.attachedToTarget"
                          and message["params"]["targetInfo"]["type"] != "page"):
                        # A worker the page starts, held until its requests are logged too.
                        child = message["params"]["sessionId"]
                        threading.Thread(target=self._watch_worker, args=(child,), daemon=True).start()
                    self.events.put(message)

    def _watch_worker(self, session):
        try:
            self.command("Network.enable", session=session)
        finally:
            self.command("Runtime.runIfWaitingForDebugger", session=session)

    def command(self, method, params=None, session=None, timeout=60):
        with self.lock:
            self.next_id += 1
            number = self.next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.messages:
                if None in self.messages:
                    raise PageError(f"{method}: the browser closed its pipe")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise PageError(f"{method}: no answer in {timeout} s")
                self.lock.wait(left)
            answer = self.messages.pop(number)
        if "error" in answer:
            raise PageError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def new_page(self, accept_language=None):
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        for domain in ("Page", "Runtime", "Network"):
            page.command(f"{domain}.enable")
        # Its workers start held, each let go once its requests are logged.
        page.command("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True})
        if accept_language:
            agent = page.evaluate("navigator.userAgent")
            page.command("Network.setUserAgentOverride", {"userAgent": agent, "acceptLanguage": accept_language})
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def command(self, method, params=None, timeout=60):
        return self.browser.command(method, params, self.session, timeout)

    def navigate(self, url):
        self.command("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=120):
        """The value of `expression` (awaited when it is a promise), as JSON gives it."""
        result = self.command("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                   "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            thrown = details.get("exception", {})
            raise PageError(json.dumps(thrown.get("value", thrown.get("description", details.get("text")))))
        return result["result"].get("value")

    def wait_for(self, condition, timeout=120):
        """Until `condition` holds in the page: a promise that the page itself resolves."""
        script = ("new Promise((resolve, reject) => { const deadline = Date.now() + %d;"
                  " const look = () => { let holds = false; try { holds = (%s); } catch (e) {}"
                  " if (holds) resolve(true); else if (Date.now() > deadline) reject('timed out: %s');"
                  " else setTimeout(look, 25); }; look(); })") % (
                      timeout * 1000, condition, condition.replace("'", ""))
        return self.evaluate(script, timeout=timeout + 10)
