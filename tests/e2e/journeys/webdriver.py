"""A small W3C WebDriver client over plain HTTP, for WebKitWebDriver."""
import base64
import json
import time
import urllib.error
import urllib.request

# The W3C key under which element references travel.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.error = error


def request(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as response:
            return json.loads(response.read() or b"{}").get("value")
    except urllib.error.HTTPError as failure:
        payload = json.loads(failure.read() or b"{}").get("value", {})
        raise WebDriverError(failure.code, payload.get("error"), payload.get("message")) from None


class Element:
    def __init__(self, session, ref):
        self.session = session
        self.ref = ref

    def _call(self, method, path, body=None):
        return self.session.call(method, f"/element/{self.ref}{path}", body)

    def click(self):
        self._call("POST", "/click", {})

    def type(self, text):
        self._call("POST", "/value", {"text": text})

    @property
    def text(self):
        return self.session.script("return arguments[0].innerText", {ELEMENT: self.ref})

    def attribute(self, name):
        return self._call("GET", f"/attribute/{name}")

    def prop(self, name):
        return self._call("GET", f"/property/{name}")

    @property
    def enabled(self):
        return self._call("GET", "/enabled")

    def find_all(self, css):
        return [Element(self.session, e[ELEMENT]) for e in self._call("POST", "/elements", {"using": "css selector", "value": css})]


class Session:
    """One WebDriver session; `base` is the driver's address."""

    def __init__(self, base, capabilities, timeout=60):
        self.base = base
        value = request("POST", f"{base}/session", {"capabilities": {"alwaysMatch": capabilities}}, timeout=timeout)
        self.id = value["sessionId"]
        self.capabilities = value["capabilities"]

    def call(self, method, path, body=None, timeout=60):
        return request(method, f"{self.base}/session/{self.id}{path}", body, timeout=timeout)

    def close(self):
        request("DELETE", f"{self.base}/session/{self.id}")

    @property
    def url(self):
        return self.call("GET", "/url")

    def navigate(self, url):
        self.call("POST", "/url", {"url": url})

    def script(self, body, *args):
        return self.call("POST", "/execute/sync", {"script": body, "args": list(args)})

    def find_all(self, css):
        found = self.call("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, e[ELEMENT]) for e in found]

    def find(self, css):
        return Element(self, self.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT])

    def button(self, text):
        """The button with a line reading `text`, after an icon if it has one."""
        return self.wait(lambda: self._button(text), f"a button reading {text!r}")

    def _button(self, text):
        labels = self.script("return Array.from(document.querySelectorAll('button, [role=button]'), e => e.innerText)")
        for index, label in enumerate(labels):
            for line in label.splitlines():
                words = line.split()
                if text in (line.strip(), " ".join(words[1:])):
                    return self.find_all("button, [role=button]")[index]
        return None

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.call("GET", "/screenshot")))

    def wait(self, probe, what, timeout=20):
        """Polls `probe` until it returns something truthy; fails naming `what`."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                value = probe()
                if value:
                    return value
                last = value
            except WebDriverError as failure:
                last = failure
            time.sleep(0.1)
        raise AssertionError(f"waited {timeout} s for {what}; last seen: {last!r}")

    def text_of(self, css):
        """What the user reads in every element matching `css` (rendered text)."""
        return self.script("return Array.from(document.querySelectorAll(arguments[0]), e => e.innerText).join('\\n')",
                           css)

    def wait_text(self, css, wanted, timeout=20):
        """The text of `css` once it contains `wanted`; a failure names the text last seen."""
        seen = [None]

        def probe():
            seen[0] = self.text_of(css)
            return wanted in seen[0] and seen[0]
        try:
            return self.wait(probe, f"{wanted!r} in {css}", timeout)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; text was {seen[0]!r}") from None
