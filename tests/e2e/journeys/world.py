"""The world a journey runs in: the real Kestrix window driven by WebKitWebDriver,
Debian's adb on a private server port, simulated devices speaking the adb
protocol, and a scrcpy folder holding the simulated scrcpy beside the real adb.

Runs inside with_xvfb.sh (display, private HOME/XDG folders/TMPDIR). Reads:
  KX_APP        the kestrix executable
  KX_FAKE_TOOL  the simulated tool (answers from <name>.scenario.json)
  KX_DEVICES    the simulated devices' folder (fake_adbd.py, profiles/, start_farm.sh)
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

from webdriver import Session, WebDriverError, request

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_port_run(count):
    """The first of `count` consecutive free ports (away from adb's emulator probe range)."""
    for _ in range(200):
        base = free_port()
        if base + count >= 65535 or 5555 - count <= base <= 5585:
            continue
        try:
            for port in range(base, base + count):
                with socket.socket() as s:
                    s.bind(("127.0.0.1", port))
            return base
        except OSError:
            continue
    raise RuntimeError("no run of free ports")


def wait_until(probe, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"waited {timeout} s for {what}")


SCRCPY_VERSION = "scrcpy 3.3.1 <https://example.invalid>\n"


class World:
    def __init__(self, profiles=("pixel7", "galaxy_a54")):
        self.work = Path(os.environ["HOME"]).parent
        self.app = os.environ["KX_APP"]
        self.devices_dir = Path(os.environ["KX_DEVICES"])
        self.tools = self.work / "scrcpy"
        self.farm_dir = self.work / "farm"
        self.adb_port = free_port()
        self.device_port = free_port_run(len(profiles))
        self.profiles = profiles
        self.serials = []
        self.spares = []
        self.driver = None
        self.session = None

    # --- set-up ------------------------------------------------------------
    def start(self):
        os.environ["ANDROID_ADB_SERVER_PORT"] = str(self.adb_port)
        os.environ["SCRCPY_DIR"] = str(self.tools)
        self._make_tools()
        self._start_farm()
        self._start_driver()

    def _make_tools(self):
        self.tools.mkdir(parents=True, exist_ok=True)
        shutil.copy(os.environ["KX_FAKE_TOOL"], self.tools / "scrcpy")
        # The real adb, found through the scrcpy folder as a user's would be.
        (self.tools / "adb").symlink_to(shutil.which("adb"))
        self.scrcpy_scenario({})

    def scrcpy_scenario(self, scenario):
        """What the simulated scrcpy answers; `--version` is always known."""
        rules = [{"args": ["--version"], "stdout": SCRCPY_VERSION}] + scenario.get("rules", [])
        (self.tools / "scrcpy.scenario.json").write_text(json.dumps({**scenario, "rules": rules}))

    def scrcpy_calls(self):
        path = self.tools / "scrcpy.calls.jsonl"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def _start_farm(self):
        profiles = [str(self.devices_dir / "profiles" / f"{p}.json") for p in self.profiles]
        done = subprocess.run(
            [self.devices_dir / "start_farm.sh", "-s", str(self.adb_port), "-b", str(self.device_port), "-d",
             str(self.farm_dir), *profiles],
            capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"start_farm failed: {done.stderr}")
        self.serials = done.stdout.split()

    def spare_device(self, profile):
        """A device that listens but is not connected yet; returns its address."""
        process = subprocess.Popen(
            [PYTHON, self.devices_dir / "fake_adbd.py", "--device", f"0:{self.devices_dir / 'profiles' / profile}.json"],
            stdout=subprocess.PIPE, text=True)
        self.spares.append(process)
        address = None
        for line in process.stdout:
            if line.startswith("listening "):
                address = line.split()[1]
            if line.strip() == "ready":
                break
        return address

    def _start_driver(self):
        self.driver_port = free_port()
        self.driver_log = open(self.work / "webdriver.log", "a")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.driver_port}"], stdout=self.driver_log,
                                       stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.driver_port}"

        def up():
            try:
                return request("GET", f"{self.base}/status", timeout=2).get("ready")
            except (OSError, WebDriverError):
                return False
        wait_until(up, "WebKitWebDriver to listen")

    # --- the app -----------------------------------------------------------
    def capabilities(self, args=("--automation",)):
        return {"webkitgtk:browserOptions": {"binary": self.app, "args": list(args)}}

    def open_app(self):
        """Starts Kestrix under a new WebDriver session and waits for its page."""
        self.session = Session(self.base, self.capabilities())
        self.session.wait(lambda: "Kestrix" in self.session.text_of(".brand-name"), "the page to show its brand", 60)
        return self.session

    def close_app(self):
        if self.session:
            try:
                self.session.close()
            except (OSError, WebDriverError):
                pass
            self.session = None

    def app_pids(self):
        """Kestrix processes of this world (its executable, its home)."""
        found = []
        home = f"HOME={os.environ['HOME']}".encode()
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    if os.readlink(entry / "exe") == os.path.realpath(self.app) and \
                            home in (entry / "environ").read_bytes().split(b"\0"):
                        found.append(int(entry.name))
                except OSError:
                    pass
        return found

    def restart_driver(self):
        self._stop_driver()
        self._start_driver()

    # --- tear-down ---------------------------------------------------------
    def _stop_driver(self):
        if self.driver:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
            self.driver_log.close()
            self.driver = None
        for pid in self.app_pids():
            os.kill(pid, signal.SIGKILL)

    def stop(self):
        self.close_app()
        self._stop_driver()
        for process in self.spares:
            process.terminate()
            process.wait()
        subprocess.run([self.devices_dir / "stop_farm.sh", "-s", str(self.adb_port), "-d", str(self.farm_dir), "-k"],
                       capture_output=True, timeout=30)
