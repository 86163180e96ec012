"""The menu-bar helper end to end on a private X display: the real match server
serves its page on 127.0.0.1:8181, the helper opens it through a recording
stub xdg-open, first as a plain window (no tray), then as a tray icon in trayer.
Screenshots go to <build>/screenshots."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "src", "apps", "Server", "tests"))
import server_harness as sh  # noqa: E402
from vxai_xvfb import VirtualDisplay  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
HELPER = os.path.join(BIN, "vxaiserverhelper")
SHOTS = os.path.join(os.path.dirname(BIN), "screenshots")
PAGE_PORT = 8181
ADDRESS = "http://127.0.0.1:8181"
SANITISED = sh.vf.sanitised("address")


def wait_for(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool") and shutil.which("trayer"),
                     "Xvfb, xdotool and trayer are needed")
class ServerHelperEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not sh.port_is_free(PAGE_PORT):
            raise AssertionError("port 8181 is already taken by another program: the helper's page address "
                                 "would reach it; free the port and run again")
        cls.server = sh.ServerProcess(ui=True,
                                      config=sh.config_text(sh.free_port(), PAGE_PORT))
        cls.server.start(wait_for="[UI-Server] - Starting on port")
        wait_for(lambda: cls.page_status() == 200, 60, "the server's page")
        cls.display = VirtualDisplay((800, 600))
        cls.tmp = tempfile.TemporaryDirectory(prefix="vxai_helper_test_")
        stub_dir = os.path.join(cls.tmp.name, "stub")
        os.makedirs(stub_dir)
        cls.record = os.path.join(cls.tmp.name, "opened.txt")
        with open(os.path.join(stub_dir, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >> "%s"; done\n' % cls.record)
        os.chmod(os.path.join(stub_dir, "xdg-open"), 0o755)
        env = dict(cls.server.env)
        env.update({"DISPLAY": cls.display.display, "PATH": stub_dir + os.pathsep + os.environ["PATH"],
                    "QT_QPA_PLATFORM": "xcb", "XDG_CURRENT_DESKTOP": "", "DESKTOP_SESSION": ""})
        # No session bus: the tray icon speaks the X tray protocol trayer hosts.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if SANITISED:
            sh.vf.relax_string_checks(env)  # they report libxkbcommon-x11, not ours
            # Qt's X and font libraries keep caches for the life of the process.
            env["LSAN_OPTIONS"] = env.get("LSAN_OPTIONS", "") + " suppressions=" + os.path.join(
                os.environ.get("VXAI_SOURCE_DIR", "."), "scripts", "lsan.supp")
        cls.env = env
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        try:
            started = time.time()
            cls.server.stop()
            elapsed = time.time() - started
            assert elapsed < 5 + (20 if SANITISED else 0), "the server took %.1f s to stop" % elapsed
        finally:
            cls.server.close()
            cls.display.close()
            cls.tmp.cleanup()

    @classmethod
    def page_status(cls):
        try:
            return sh.http_get(PAGE_PORT, "/", timeout=2)[0]
        except OSError:
            return 0

    def xdotool(self, *args):
        out = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True, timeout=30)
        return out.stdout.strip()

    def screenshot(self, name):
        path = os.path.join(SHOTS, name)
        subprocess.run(["import", "-display", self.display.display, "-window", "root", path], check=True,
                       timeout=30, env=self.env)
        return path

    def opened(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().split()

    def start_helper(self):
        if os.path.exists(self.record):
            os.remove(self.record)
        self.helper = subprocess.Popen([HELPER], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_helper)

    def stop_helper(self):
        if self.helper.poll() is None:
            self.helper.kill()
        self.helper.wait(timeout=10)
        self.helper.stdout.close()

    def visible_windows(self, *search):
        return self.xdotool("search", "--onlyvisible", *search).split()

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values

    def assert_exits_with_zero(self, limit):
        started = time.time()
        rc = self.helper.wait(timeout=limit + (20 if SANITISED else 0))
        self.assertEqual(rc, 0, self.helper.stdout.read().decode(errors="replace")[-3000:])
        if not SANITISED:
            self.assertLess(time.time() - started, limit)

    def test_1_plain_window_without_tray(self):
        self.start_helper()
        window = wait_for(lambda: self.visible_windows("--name", "^vxaiserverhelper$"), 60, "the helper's window")[0]
        time.sleep(0.5)  # the first paint
        self.screenshot("server-helper-window.png")
        g = self.geometry(window)
        # The commands stand one above the other at the window's right: Open in
        # the upper half, Exit in the lower.
        x = g["WIDTH"] - 30
        self.xdotool("mousemove", "--window", window, str(x), str(int(g["HEIGHT"] * 0.3)), "click", "1")
        wait_for(lambda: self.opened(), 20, "the stub xdg-open")
        self.assertEqual(self.opened(), [ADDRESS])
        status, _, body = sh.http_get(PAGE_PORT, "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<html", body.lower())
        self.xdotool("mousemove", "--window", window, str(x), str(int(g["HEIGHT"] * 0.7)), "click", "1")
        self.assert_exits_with_zero(2)

    def test_2_tray_icon_in_trayer(self):
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                                 "64", "--heighttype", "pixel", "--height", "32", "--transparent", "false",
                                 "--tint", "0x404040"], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: self.visible_windows("--class", "trayer") or self.visible_windows("--name", "panel"),
                     30, "trayer")
            time.sleep(1)
            self.start_helper()
            # The icon docks into the tray: a 32 px high strip at the top left.
            wait_for(lambda: self.tray_has_icon(), 60, "the icon in the tray")
            time.sleep(0.5)
            self.xdotool("mousemove", "16", "16", "click", "3")
            menu = wait_for(lambda: self.menu_window(), 20, "the icon's menu")
            time.sleep(0.5)
            self.screenshot("server-helper-tray-menu.png")
            g = self.geometry(menu)
            # Three entries: two texts and a separator, each only one row high.
            self.assertGreater(g["HEIGHT"], 40)
            self.assertLess(g["HEIGHT"], 120)
            # Down selects the first entry, Open; the menu closes.
            self.xdotool("key", "Down", "Return")
            wait_for(lambda: self.opened(), 20, "the stub xdg-open")
            self.assertEqual(self.opened(), [ADDRESS])
            wait_for(lambda: not self.menu_window(), 20, "the menu to close")
            self.xdotool("mousemove", "16", "16", "click", "3")
            wait_for(lambda: self.menu_window(), 20, "the icon's menu again")
            time.sleep(0.3)
            # Up selects the last entry, Exit.
            self.xdotool("key", "Up", "Return")
            self.assert_exits_with_zero(2)
        finally:
            tray.terminate()
            tray.wait(timeout=10)

    def tray_has_icon(self):
        # A helper with a tray shows no window of its own; its docked icon is a
        # small window inside the tray strip.
        if self.visible_windows("--name", "^vxaiserverhelper$"):
            for w in self.visible_windows("--name", "^vxaiserverhelper$"):
                g = self.geometry(w)
                if g["WIDTH"] > 64:
                    raise AssertionError("the helper showed its plain window although a tray runs")
        for w in self.visible_windows("--classname", "vxaiserverhelper"):
            g = self.geometry(w)
            if g["Y"] < 32 and g["WIDTH"] <= 64:
                return True
        return False

    def menu_window(self):
        for w in self.visible_windows("--classname", "vxaiserverhelper"):
            g = self.geometry(w)
            if g["WIDTH"] > 64 and g["Y"] >= 0:
                return w
        return None


if __name__ == "__main__":
    unittest.main(verbosity=2)
