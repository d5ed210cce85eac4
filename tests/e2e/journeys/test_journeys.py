"""What a user does in the real Kestrix window, against simulated devices that
the real adb talks to, and what the user then sees."""
import hashlib
import json
import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from webdriver import WebDriverError
from world import PYTHON, World, wait_until

REPO = Path(__file__).resolve().parents[3]

world = None


def setUpModule():
    global world
    world = World(profiles=("pixel7", "galaxy_a54"))
    world.start()
    world.open_app()


def tearDownModule():
    if world:
        world.stop()


def profile(name):
    return json.loads((world.devices_dir / "profiles" / f"{name}.json").read_text())


class Journeys(unittest.TestCase):
    def setUp(self):
        self.s = world.session

    # --- helpers, in the user's terms ------------------------------------
    def card(self, serial):
        # A card's main button is named "<name> <serial>[ <state>]".
        return self.s.wait(lambda: next((c for c in self.s.find_all(".device-card .device-main")
                                          if serial in (c.attribute("aria-label") or "").split(" ")), None),
                           f"the card of {serial}")

    def select(self, serial):
        self.card(serial).click()
        self.s.wait(lambda: serial in self.s.text_of(".cmd-code"), f"{serial} in the command preview")

    def toast(self, wanted, timeout=20):
        return self.s.wait_text(".toast", wanted, timeout)

    def log_lines(self):
        return self.s.script("return Array.from(document.querySelectorAll('.log-line'), e => e.innerText)")

    def close_window(self):
        """Clicks the window's close button, as far as the window can tell."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kestrix$"], capture_output=True,
                               text=True, timeout=10).stdout.split()
        self.assertEqual(len(found), 1, f"one Kestrix window, found {found}")
        subprocess.run([os.environ["KX_CLOSE_REQUEST"], found[0]], check=True, timeout=10)

    def session_item(self, title):
        """The sessions list's entry titled `title` (exactly)."""
        return self.s.wait(lambda: next((item for item in self.s.find_all(".session-item")
                                         if item.find_all(".session-title")[0].text.strip() == title), None),
                           f"the session {title!r} in the list")

    def events(self, kind):
        path = world.farm_dir / "events.jsonl"
        return [e for e in map(json.loads, path.read_text().splitlines()) if e["event"] == kind]

    # --- journeys ----------------------------------------------------------
    def test_device_list_after_refresh(self):
        self.s.button("刷新").click()
        listed = self.s.wait_text(".device-list", world.serials[1])
        # The listing's model ("SM_A546B", read as "SM A546B") until the phone's
        # own name has been read with its facts.
        for serial, names in zip(world.serials, (("Pixel 7",), ("SM A546B", "SM-A546B"))):
            self.assertIn(serial, listed)
            self.assertTrue(any(name in listed for name in names), listed)
        self.assertIn("设备 (2)", self.s.text_of(".side-label"))

    def test_device_facts_in_the_grid(self):
        cases = [
            (world.serials[0], {"型号": "Pixel 7", "品牌": "google", "Android": "14", "SDK": "34",
                                "分辨率": "1080x2400", "DPI": "420", "电量": "78%", "IP": "192.168.0.23"}),
            (world.serials[1], {"型号": "SM-A546B", "品牌": "samsung", "Android": "13", "SDK": "33",
                                "分辨率": "1080x2340", "DPI": "450", "电量": "41%", "IP": "10.0.0.57"}),
        ]
        for serial, facts in cases:
            with self.subTest(serial=serial):
                self.select(serial)
                self.s.wait_text(".info-grid", facts["型号"])
                shown = self.s.script(
                    "return Object.fromEntries(Array.from(document.querySelectorAll('.info-item'),"
                    " e => [e.querySelector('.info-k').innerText, e.querySelector('.info-v').innerText]))")
                shown = {k.capitalize() if k.isascii() and k.upper() == "ANDROID" else k: v for k, v in shown.items()}
                self.assertEqual({k: shown.get(k) for k in facts}, facts)

    def test_preset_and_option_show_in_the_preview(self):
        self.select(world.serials[0])
        self.s.button("流畅优先").click()
        preview = self.s.wait_text(".cmd-code", "--max-size")
        for word in ("--max-size=1280", "--video-bit-rate=4M", "--max-fps=60"):
            self.assertIn(word, preview)
        self.s.button("窗口").click()
        switch = self.s.wait(lambda: next(iter(self.s.find_all("[role=switch][aria-label='无边框']")), None),
                             "the borderless switch")
        switch.click()
        self.assertIn("--window-borderless", self.s.wait_text(".cmd-code", "--window-borderless"))
        switch.click()
        self.s.wait(lambda: "--window-borderless" not in self.s.text_of(".cmd-code"), "the option gone again")
        self.s.button("标准镜像").click()
        self.s.wait(lambda: "--max-size" not in self.s.text_of(".cmd-code"), "the preset's options gone")

    def test_session_shows_live_lines_then_its_exit_when_stopped(self):
        world.scrcpy_scenario({"default": {"lines": [
            {"stream": "stdout", "text": "INFO: Renderer: opengl\n"},
            {"stream": "stderr", "text": "WARN: simulated warning\n", "delay_ms": 100},
            {"stream": "stdout", "text": "INFO: Device: simulated\n", "delay_ms": 100}], "wait": True}})
        self.select(world.serials[0])
        self.s.button("启动投屏").click()
        self.toast("已启动会话")
        lines = self.s.wait(lambda: len(self.log_lines()) >= 3 and self.log_lines(), "three live lines")
        self.assertTrue(any(line.endswith("INFO: Renderer: opengl") for line in lines), lines)
        self.assertTrue(any(line.endswith("WARN: simulated warning") for line in lines), lines)
        sessions = self.s.wait_text(".sessions-area", "停止")
        self.assertIn("运行中会话 (1)", sessions)
        launched = world.scrcpy_calls()[-1]["args"]
        self.assertEqual(launched[:2], ["-s", world.serials[0]])

        stop = next(b for b in self.s.find_all(".sessions-area button") if b.text.strip() == "停止")
        stop.click()
        ended = self.s.wait_text(".sessions-area", "已退出")
        self.assertIn("运行中会话 (0)", ended)

    def test_screenshot_is_the_devices_exact_png(self):
        expected = world.work / "expected.png"
        subprocess.run([PYTHON, world.devices_dir / "fake_adbd.py", "--profile",
                        world.devices_dir / "profiles" / "galaxy_a54.json", "--write-png", expected], check=True)
        self.select(world.serials[1])
        self.s.button("截图").click()
        notice = self.toast("截图已保存")
        folder = Path(os.environ["HOME"]) / "Pictures" / "Kestrix"
        saved = sorted(folder.glob("*.png"), key=lambda p: p.stat().st_mtime)
        self.assertTrue(saved, f"no PNG in {folder}")
        self.assertIn(saved[-1].name, notice)
        self.assertEqual(hashlib.sha256(saved[-1].read_bytes()).hexdigest(),
                         hashlib.sha256(expected.read_bytes()).hexdigest())

    def test_connect_by_address_in_the_wireless_box(self):
        address = world.spare_device("legacy")
        self.s.script("const f = document.querySelector(\"input[aria-label='设备地址']\"); f.value = '';"
                      " f.dispatchEvent(new Event('input', {bubbles: true}))")
        box = self.s.find("input[aria-label='设备地址']")
        box.type(address)
        next(b for b in self.s.find_all(".connect-box button") if b.text.strip() == "连接").click()
        self.toast(f"connected to {address}")
        self.s.button("刷新").click()
        self.s.wait_text(".device-list", address)
        self.assertIn(address, self.s.text_of(".recent-list"))
        subprocess.run(["adb", "disconnect", address], capture_output=True)
        self.s.button("刷新").click()
        self.s.wait(lambda: address not in self.s.text_of(".device-list"), "the spare device gone again")

    def test_a_refused_address_is_a_failure_and_not_remembered(self):
        # adb 29 prints "bad port number …" on standard output with exit code 0.
        self.s.script("const f = document.querySelector(\"input[aria-label='设备地址']\"); f.value = '';"
                      " f.dispatchEvent(new Event('input', {bubbles: true}))")
        box = self.s.find("input[aria-label='设备地址']")
        box.type("127.0.0.1:99999")
        next(b for b in self.s.find_all(".connect-box button") if b.text.strip() == "连接").click()
        toast = self.toast("连接失败")
        self.assertIn("bad port number", toast)
        self.assertTrue(self.s.find_all(".toast.error"), "the refusal is shown as a failure")
        self.assertNotIn("127.0.0.1:99999", self.s.text_of(".recent-list"))

    def test_restart_adb_asks_first_then_brings_the_network_devices_back(self):
        self.s.button("刷新").click()
        self.s.wait_text(".device-list", world.serials[1])
        self.s.button("重启 adb").click()
        question = self.s.wait_text(".confirm-dialog", "断开所有无线设备")
        self.assertIn("确定重启吗", question)
        self.s.button("取消").click()
        self.s.wait(lambda: not self.s.find_all(".confirm-dialog"), "the question to go away")
        self.s.button("重启 adb").click()
        self.s.wait(lambda: self.s.find_all(".confirm-dialog"), "the question again")
        subprocess.run(["import", "-window", "root", str(world.work / "restart-adb-question.png")], timeout=30)
        self.s.button("重启").click()
        notice = self.toast("adb 已重启", timeout=60)
        for serial in world.serials:
            self.assertIn(f"已重连 {serial}", notice)
        self.s.button("刷新").click()
        for serial in world.serials:
            self.s.wait_text(".device-list", serial, 30)

    def test_wireless_discovery_with_an_adb_that_predates_it(self):
        # Debian's adb 29 does not know `mdns services`: the list and the QR
        # pairing both say so in words a user understands, and only once.
        toggle = next(b for b in self.s.find_all(".nearby .side-label button") if "附近的设备" in b.text)
        toggle.click()
        note = self.s.wait_text(".nearby-note", "adb 版本过旧")
        time.sleep(4)  # past the next poll: nothing is asked or said again
        self.assertEqual(self.s.text_of(".nearby-note"), note)
        self.assertNotIn("adb 版本过旧", self.s.text_of(".toast"))
        self.s.button("扫码配对").click()
        self.s.wait_text(".qr-result", "不支持扫码配对")
        # For a person to look at: the dialog as the window draws it.
        subprocess.run(["import", "-window", "root", str(world.work / "qr-pairing-adb29.png")], timeout=30)
        self.s.button("关闭").click()
        self.s.wait(lambda: not self.s.find_all(".qr-dialog"), "the dialog to close")
        toggle.click()
        self.assertNotIn("附近的设备 (", self.s.text_of(".nearby"))
        # The rest of the wireless box works as before.
        self.assertTrue(self.s.find("input[aria-label='设备地址']").enabled)

    @unittest.skipUnless(os.environ.get("KX_DRAG_SOURCE"), "no drag source (xdotool missing)")
    def test_files_dropped_on_the_window_reach_the_device(self):
        # A file manager's drag, by mouse, from another window onto Kestrix:
        # the APK is installed and the photo lands in the download folder of
        # the selected device, through the real adb.
        self.select(world.serials[0])
        folder = world.work / "拖放 files"
        folder.mkdir(exist_ok=True)
        apk, photo = folder / "notes app.apk", folder / "照片 1.png"
        apk.write_bytes(b"apk" * 1000)
        photo.write_bytes(b"png" * 100)
        installs, pushes = len(self.events("install")), len(self.events("push"))
        source = subprocess.Popen([os.environ["KX_DRAG_SOURCE"], str(apk), str(photo)], stdout=subprocess.PIPE,
                                  text=True)
        try:
            self.assertEqual(source.stdout.readline().strip(), "ready")
            tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
            window = next(line.split()[0] for line in tree.splitlines() if '"Kestrix": (' in line)
            info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
            geometry = {k: int(line.split(":")[1]) for line in info.splitlines()
                        for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
                        if line.strip().startswith(k)}
            x = geometry["Absolute upper-left X"] + geometry["Width"] // 2
            y = geometry["Absolute upper-left Y"] + geometry["Height"] // 2
            subprocess.run(["xdotool", "mousemove", "80", "80", "mousedown", "1"], check=True)
            for step in range(1, 7):
                subprocess.run(["xdotool", "mousemove", str(80 + step * 10), str(80 + step * 10)], check=True)
                time.sleep(0.05)
            for step in range(1, 6):
                subprocess.run(["xdotool", "mousemove", str(x - 200 + step * 40), str(y)], check=True)
                time.sleep(0.1)
            self.s.wait_text(".drop-target", "目标：Pixel 7")
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
            self.assertEqual(source.stdout.readline().strip(), "drag ended")
        finally:
            source.kill()
            source.wait()
            source.stdout.close()
        notice = self.toast("照片 1.png 到 /sdcard/Download/: 1/1 成功", 60)
        self.assertIn("安装 notes app.apk: 1/1 成功", notice)
        self.assertEqual(len(self.events("install")), installs + 1)
        landed = self.events("push")[pushes:]
        self.assertEqual([(e["path"], e["size"]) for e in landed], [("/sdcard/Download/照片 1.png", 300)])
        self.assertFalse(self.s.find_all(".drop-target"))

    def test_batch_action_on_two_ticked_devices(self):
        before = len(self.events("input"))
        self.s.find("[aria-label='多选设备（批量操作）']").click()
        try:
            for serial in world.serials:
                self.card(serial).click()
            self.s.wait_text(".batch-box", "批量操作（2 台）")
            self.s.button("回桌面").click()
            self.toast("回桌面: 2/2 成功")
            home = [e for e in self.events("input")[before:] if e["args"] == ["keyevent", "KEYCODE_HOME"]]
            self.assertEqual(sorted(e["port"] for e in home), sorted(int(s.rsplit(":", 1)[1]) for s in world.serials))
        finally:
            for serial in world.serials:
                if self.card(serial).attribute("aria-checked") == "true":
                    self.card(serial).click()
            self.s.find("[aria-label='退出多选']").click()

    def test_slow_adb_leaves_other_buttons_working(self):
        # Selecting this device asks for its facts; its battery answers after 10 s.
        address = world.spare_device("slow_battery")
        subprocess.run(["adb", "connect", address], capture_output=True, check=True)
        try:
            self.s.button("刷新").click()
            self.card(address).click()
            started = time.monotonic()
            self.s.button("刷新").click()
            self.s.wait(lambda: not any("刷新中" in b.text for b in self.s.find_all(".side-label button")),
                        "the refresh to finish while the facts are still coming", timeout=5)
            self.assertLess(time.monotonic() - started, 9, "the refresh waited for the slow call")
            self.s.wait_text(".info-grid", "50%", timeout=30)
        finally:
            subprocess.run(["adb", "disconnect", address], capture_output=True)
            self.s.button("刷新").click()
            self.select(world.serials[0])

    def test_two_hundred_thousand_lines_end_with_the_last_lines(self):
        count = 200_000
        world.scrcpy_scenario({"default": {"repeat": {"stream": "stdout", "text": "frame", "count": count,
                                                      "numbered": True}, "exit": 0}})
        self.select(world.serials[0])
        if self.log_lines():
            self.s.button("清空").click()
        self.s.button("启动投屏").click()
        last = f"frame {count}"
        self.s.wait(lambda: (self.log_lines() or [""])[-1].endswith(last), "the last line in the log view", 300)
        lines = self.log_lines()
        # When the page falls behind, the window may leave lines out, but only
        # under one line that counts them: never silently.
        marker = max((i for i, line in enumerate(lines) if line.startswith("… 已省略 ")), default=-1)
        numbers = [int(line.rsplit(" ", 1)[1]) for line in lines[marker + 1:]]
        # A consecutive run ending at the last line: nothing lost, nothing out of order.
        self.assertEqual(numbers, list(range(count - len(numbers) + 1, count + 1)))
        # The page still answers the user: a click changes what is shown.
        self.s.button("清空").click()
        self.s.wait_text(".log-body", "等待输出", timeout=10)

    def test_session_outlives_the_window(self):
        world.scrcpy_scenario({"default": {"pid_file": True, "tick_ms": 100}})
        pid_file = world.tools / "scrcpy.pid"
        pid_file.unlink(missing_ok=True)
        self.select(world.serials[0])
        self.s.button("启动投屏").click()
        self.s.wait(lambda: any("tick" in line for line in self.log_lines()), "the session's live lines")
        pid = int(pid_file.read_text())
        try:
            world.close_app()
            wait_until(lambda: not world.app_pids(), "Kestrix to end")
            # The session keeps printing a line every 100 ms with nobody reading.
            time.sleep(3)
            stat = Path(f"/proc/{pid}/stat")
            self.assertTrue(stat.exists(), "the session died with the window")
            self.assertNotIn(stat.read_text().rsplit(")", 1)[1].split()[0], ("Z", "X"))
        finally:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
            if world.session is None:
                self.s = world.open_app()

    @unittest.skipUnless(os.environ.get("KX_CLOSE_REQUEST"), "no way to ask the window to close (X11 or xdotool missing)")
    def test_closing_with_sessions_running_asks_and_keeps_or_stops_them(self):
        world.scrcpy_scenario({"default": {"pid_log": True, "tick_ms": 200}})
        pids_file = world.tools / "scrcpy.pids"
        pids_file.unlink(missing_ok=True)
        pids = lambda: [int(line) for line in pids_file.read_text().split()] if pids_file.exists() else []
        running = lambda pid: Path(f"/proc/{pid}/stat").exists() and \
            Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] not in ("Z", "X")

        def launch(serial):
            count = len(pids())
            self.select(serial)
            self.s.button("启动投屏").click()
            wait_until(lambda: len(pids()) > count, f"a session on {serial}")
            return pids()[-1]

        def answer_closing(choice):
            # The window goes as the answer is taken, so the click itself may
            # find its session gone: that is the answer working.
            try:
                self.s.button(choice).click()
            except WebDriverError:
                pass

        def close_and_wait():
            wait_until(lambda: not world.app_pids(), "Kestrix to end")
            world.close_app()

        first = launch(world.serials[0])
        # The recording preset records without a window: a background session.
        self.s.button("录制模式").click()
        second = launch(world.serials[1])
        self.s.button("标准镜像").click()
        titles = [e.text.strip() for e in self.s.find_all(".session-item .session-title")]
        self.assertEqual(titles[-2:], ["Pixel 7", "SM-A546B"])
        self.assertIn("后台", self.session_item("SM-A546B").text)
        self.assertNotIn("后台", self.session_item("Pixel 7").text)
        try:
            # Closing asks; "keep running" leaves both running, and the next
            # start lists them as started by the last run.
            self.close_window()
            dialog = self.s.wait(lambda: self.s.find_all(".close-dialog"), "the question on closing")[0]
            self.assertIn("还有 2 个会话在运行", dialog.text)
            answer_closing("保持运行并关闭")
            close_and_wait()
            time.sleep(1)
            self.assertTrue(running(first) and running(second), "a session ended with the window")

            self.s = world.open_app()
            for title in ("Pixel 7", "SM-A546B"):
                self.assertIn("上次启动", self.session_item(title).text)
            self.assertIn("后台", self.session_item("SM-A546B").text)
            subprocess.run(["import", "-window", "root", str(world.work / "adopted-sessions.png")], timeout=30)
            stop = next(b for b in self.session_item("Pixel 7").find_all("button") if b.text.strip() == "停止")
            stop.click()
            wait_until(lambda: not running(first), "the adopted session to end")
            self.assertTrue(running(second))

            # "Stop all" ends the adopted session and a new one alike.
            third = launch(world.serials[0])
            self.close_window()
            self.s.wait(lambda: self.s.find_all(".close-dialog"), "the question on closing")
            answer_closing("全部停止并关闭")
            close_and_wait()
            wait_until(lambda: not running(second) and not running(third), "both sessions to end")
        finally:
            for pid in pids():
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            # Whatever step failed, the next test gets a window of its own.
            world.close_app()
            wait_until(lambda: not world.app_pids(), "Kestrix to end")
            self.s = world.open_app()

    def test_theme_is_kept_after_a_restart(self):
        theme = lambda: self.s.script("return document.documentElement.getAttribute('data-theme')")
        before = theme()
        self.s.find("[aria-label='切换主题']").click()
        flipped = "dark" if before != "dark" else "light"
        self.s.wait(lambda: theme() == flipped, f"the {flipped} theme")
        world.close_app()
        self.s = world.open_app()
        self.assertEqual(theme(), flipped)
        # Back as before, for the journeys after this one.
        self.s.find("[aria-label='切换主题']").click()
        self.s.wait(lambda: theme() == before, f"the {before} theme again")


    def read_qr_code(self):
        """The text a phone's camera reads from the pairing dialog's QR code."""
        image = self.s.script(
            "const c = document.querySelector('.qr-code canvas');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);"
            "return {width: d.width, height: d.height, data: Array.from(d.data)};")
        decoder = ("const jsQR = require(process.argv[1]); let text = '';"
                   "process.stdin.on('data', (d) => (text += d)).on('end', () => {"
                   " const i = JSON.parse(text);"
                   " const code = jsQR(Uint8ClampedArray.from(i.data), i.width, i.height);"
                   " process.stdout.write(code ? code.data : ''); });")
        done = subprocess.run(["node", "-e", decoder, str(REPO / "ui" / "node_modules" / "jsqr")],
                              input=json.dumps(image), capture_output=True, text=True, timeout=60)
        return done.stdout

    def test_wireless_qr_pairing_with_a_phone_that_scans(self):
        # The folder's adb becomes a simulated adb 34 for this journey. Once
        # the code shows, the phone "scans" it: 2 s later it offers pairing
        # under the name in the code, accepts only the password in it, then
        # offers its connection.
        adb = world.tools / "adb"
        real = os.readlink(adb)
        header = "List of discovered mdns services\n"
        version = {"args": ["version"], "stdout": "Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879\n"}
        quiet = {"rules": [version, {"args": ["mdns", "services"], "stdout": header}],
                 "default": {"stdout": "List of devices attached\n\n"}}
        scenario = world.tools / "adb.scenario.json"
        scenario.write_text(json.dumps(quiet))
        adb.unlink()
        shutil.copy(os.environ["KX_FAKE_TOOL"], adb)
        try:
            self.s.button("扫码配对").click()
            self.s.wait(lambda: self.s.find_all(".qr-step.active"), "the dialog to wait for a scan")
            text = self.s.wait(self.read_qr_code, "a readable QR code")
            name, password = text.removeprefix("WIFI:T:ADB;S:").removesuffix(";;").split(";P:")
            self.assertRegex(name, r"^kestrix-[a-z2-9]{10}$")
            scenario.write_text(json.dumps({**quiet, "rules": [
                version,
                {"args": ["mdns", "services"], "after_ms": 2000,
                 "stdout": header + f"{name}\t_adb-tls-pairing._tcp\t10.9.8.7:37011\n"
                                    "adb-PHONE-x1\t_adb-tls-connect._tcp\t10.9.8.7:41357\n"},
                {"args": ["mdns", "services"], "stdout": header},
                {"args": ["pair", "10.9.8.7:37011", password],
                 "stdout": "Successfully paired to 10.9.8.7:37011 [guid=adb-PHONE-x1]\n"},
                {"args_prefix": ["pair"], "stdout": "Failed: Wrong password or connection was dropped.\n", "exit": 1},
                {"args": ["connect", "10.9.8.7:41357"], "stdout": "connected to 10.9.8.7:41357\n"},
            ]}))
            result = self.s.wait_text(".qr-result", "配对成功", timeout=30)
            self.assertIn("connected to 10.9.8.7:41357", result)
            steps = self.s.script("return Array.from(document.querySelectorAll('.qr-step.done'), e => e.innerText)")
            self.assertEqual([" ".join(step.split()) for step in steps],
                             ["✓ 等待手机扫码", "✓ 配对 10.9.8.7:37011", "✓ 连接 10.9.8.7:41357"])
            calls = [json.loads(line)["args"] for line in (world.tools / "adb.calls.jsonl").read_text().splitlines()]
            self.assertEqual([c for c in calls if c[0] in ("pair", "connect")],
                             [["pair", "10.9.8.7:37011", password], ["connect", "10.9.8.7:41357"]])
            subprocess.run(["import", "-window", "root", str(world.work / "qr-pairing-done.png")], timeout=30)
            self.s.button("关闭").click()
        finally:
            adb.unlink()
            adb.symlink_to(real)
            # Closed however the journey ended, so that the next one finds the window free.
            self.s.script("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
            self.s.button("刷新").click()
            self.s.wait_text(".device-list", world.serials[0], 30)

class SimulatedAdbJourneys(unittest.TestCase):
    """Answers only a newer adb gives, from the simulated adb in the folder."""

    def setUp(self):
        self.s = world.session
        self.adb = world.tools / "adb"
        self.real = os.readlink(self.adb)
        self.scenario = world.tools / "adb.scenario.json"
        self.adb.unlink()
        shutil.copy(os.environ["KX_FAKE_TOOL"], self.adb)

    def tearDown(self):
        self.adb.unlink()
        self.adb.symlink_to(self.real)
        self.s.button("刷新").click()
        self.s.wait_text(".device-list", world.serials[0], 30)

    def card_of(self, serial):
        return self.s.wait(lambda: next((c for c in self.s.find_all(".device-card")
                                          if serial in c.find_all(".device-serial")[0].text), None),
                           f"the card of {serial}")

    def test_phones_as_a_newer_adb_lists_them(self):
        # adb 30+ connects a paired phone by itself under its mDNS name (with a
        # space in it); a Linux user outside plugdev sees "no permissions".
        mdns = "adb-R58M30ABCDE-lL2him (2)._adb-tls-connect._tcp"
        nop = "no permissions (user kx is not in the plugdev group); see [http://developer.android.com/tools/device.html]"
        listing = ("List of devices attached\n"
                   f"{mdns} device product:a53xnseea model:SM_A536B device:a53x transport_id:4\n"
                   f"0123456789ABCDEF       {nop} usb:1-1 transport_id:5\n"
                   "R3CT40KXYZ             unauthorized usb:1-2 transport_id:6\n")
        self.scenario.write_text(json.dumps({"rules": [
            {"args": ["devices", "-l"], "stdout": listing},
            # The facts come in one shell run, each behind its boundary line.
            {"args_prefix": ["-s", mdns, "shell"],
             "stdout": "\n--kestrix-fact-0--\nSM-A536B\n"
                       "\n--kestrix-fact-7--\n"
                       "10.64.0.0/10 dev rmnet_data1 proto kernel scope link src 10.64.12.9\n"
                       "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.44\n"
                       "\n--kestrix-fact-end--\n"},
            {"args_prefix": ["-s", "R3CT40KXYZ"], "stderr": "error: device unauthorized.\n", "exit": 1},
        ], "default": {"stdout": ""}}))
        self.s.button("刷新").click()
        self.s.wait_text(".device-list", "R3CT40KXYZ")

        card = self.card_of(mdns)
        self.assertEqual(card.find_all(".badge")[0].text.strip(), "无线")
        buttons = [b.text.strip() for b in card.find_all(".device-actions button")]
        self.assertNotIn("转无线", buttons)
        self.assertEqual(buttons, ["断开", "重连"])
        usb = [b.text.strip() for b in self.card_of("0123456789ABCDEF").find_all(".device-actions button")]
        self.assertEqual(usb, ["转无线"])
        self.assertIn("plugdev", self.card_of("0123456789ABCDEF").find_all(".device-status")[0].text)
        self.assertIn("未授权", self.card_of("R3CT40KXYZ").find_all(".device-status")[0].text)

        # The phone's own model name and its Wi-Fi address, not mobile data's.
        card.find_all(".device-main")[0].click()
        self.s.wait_text(".info-grid", "192.168.1.44")
        self.s.wait_text(".device-list", "SM-A536B")
        subprocess.run(["import", "-window", "root", str(world.work / "mdns-and-states.png")], timeout=30)

        # A phone that is not ready cannot be launched or captured, and says why.
        self.card_of("R3CT40KXYZ").find_all(".device-main")[0].click()
        self.s.wait_text(".info-grid", "请在手机上允许 USB 调试")
        launch = self.s.find(".launch-btn")
        self.assertFalse(launch.enabled)
        self.assertIn("未授权", launch.attribute("title"))
        self.assertFalse(self.s.button("截图").enabled)


if __name__ == "__main__":
    unittest.main(verbosity=2)
