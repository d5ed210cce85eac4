"""WebDriver reaches the window only when asked for on the command line, drives
only the app's own page, ends the app with the session, and sees the page come
back after its web process is killed."""
import os
import signal
import subprocess
import time
import unittest

from webdriver import Session, WebDriverError
from world import World, wait_until

world = None


def setUpModule():
    global world
    # Each page load writes a self-test report: how a reloaded page is seen
    # once WebDriver has lost it.
    os.environ["KX_SELFTEST"] = "1"
    world = World(profiles=("pixel7",))
    world.start()


def tearDownModule():
    if world:
        world.stop()


def web_processes(pid):
    """The WebKit web processes started by the app with this pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                if parent == pid and os.readlink(f"/proc/{entry}/exe").endswith("WebKitWebProcess"):
                    found.append(int(entry))
            except (OSError, ValueError):
                pass
    return found


class Automation(unittest.TestCase):
    def tearDown(self):
        world.close_app()

    def test_only_the_automation_option_opens_the_window_to_webdriver(self):
        # Refused last: the driver may stay waiting for that app until it is killed.
        cases = [(("--automation",), True), ((), False)]
        for args, reachable in cases:
            with self.subTest(args=args):
                try:
                    session = Session(world.base, world.capabilities(args), timeout=45)
                except (WebDriverError, TimeoutError) as refused:
                    self.assertFalse(reachable, f"refused: {refused}")
                    continue
                try:
                    self.assertTrue(reachable, "a session was created without --automation")
                    self.assertEqual(session.capabilities["browserName"], "Kestrix")
                    self.assertTrue(session.capabilities["browserVersion"].startswith("0.1"))
                finally:
                    session.close()
                wait_until(lambda: not world.app_pids(), "the app to end with its session", 30)
        # The driver may still wait for the refused app: start both afresh.
        world.restart_driver()

    def test_navigation_away_from_the_page_is_refused(self):
        s = world.open_app()
        # A refused load never finishes; the driver gives up after this.
        s.call("POST", "/timeouts", {"pageLoad": 3000})
        for address in ("http://127.0.0.1:9/", "file:///etc/passwd", "about:blank"):
            with self.subTest(address=address):
                try:
                    s.navigate(address)
                except WebDriverError as failure:
                    self.assertEqual(failure.error, "timeout")  # the load never happened
                self.assertEqual(s.url, "kestrix://app/")
                self.assertIn("Kestrix", s.text_of(".brand-name"))
                # The page is still the document, and its own calls are answered.
                s.button("刷新").click()
                s.wait(lambda: not any("刷新中" in b.text for b in s.find_all(".side-label button")),
                       "the refresh to be answered", timeout=10)
        log = (world.work / "webdriver.log").read_text()
        self.assertNotIn("ignored a message", log)

    def test_page_comes_back_after_its_web_process_is_killed(self):
        reports = world.work / "tmp" / "kestrix-ready.log"
        count = lambda: len(reports.read_text().splitlines()) if reports.exists() else 0
        s = world.open_app()
        # The driven app is the one with a page running.
        app = max(wait_until(lambda: [p for p in world.app_pids() if web_processes(p)], "the app with its page"))
        wait_until(lambda: count() >= 1, "the first page's report", 60)
        for crash in range(1, 2):
            with self.subTest(crash=crash):
                [web] = wait_until(lambda: web_processes(app), "the web process")
                os.kill(web, signal.SIGKILL)
                # WebKit ends the automation session with the page's process;
                # the reloaded page shows itself by its own report.
                wait_until(lambda: count() >= 1 + crash, "the reloaded page's report", 60)
                self.assertIn('"brand":"Kestrix"', reports.read_text().splitlines()[-1])
                self.assertIn(app, world.app_pids(), "the app itself kept running")
        # The app's own words reach the driver's log through a pipe: wait for them.
        crashed = "the page's web process crashed; reloading the page"
        log_text = lambda: (world.work / "webdriver.log").read_text()
        try:
            wait_until(lambda: crashed in log_text(), "the crash in the app's log", 10)
        except AssertionError:
            pass
        log = log_text()
        self.assertEqual(log.count(crashed), 1, log[-2000:])
        # What the user sees: the page with the notice above it.
        subprocess.run(["import", "-window", "root", world.work / "after-crash.png"], check=True, timeout=30)
        # The driver still counts the lost session as open: start it afresh.
        world.session = None
        world.restart_driver()

if __name__ == "__main__":
    unittest.main(verbosity=2)
