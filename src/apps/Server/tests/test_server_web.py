"""vxaiserver with its web page, as a real process on 127.0.0.1: "/config",
"/log", the home folder's files, the web socket's statistics and its five
commands (curl-free: plain sockets and a minimal web-socket client), the
page's refusal of foreign hosts and origins, and start-up with bad settings."""

import json
import os
import shutil
import tempfile
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = sh.ServerProcess(ui=True).start(wait_for="[UI-Server] - Starting on port")
        cls.server.wait_output("[Server] - Listening on port")

    @classmethod
    def tearDownClass(cls):
        try:
            rc = cls.server.stop()
            assert rc == 0, "exit status %s" % rc
            assert sh.port_is_free(cls.server.http_port), "page port still taken after the stop"
            assert "[Server] - Stopped" in read(cls.server.log_path).decode(), "log not flushed at the stop"
        finally:
            cls.server.close()

    def config(self):
        status, head, body = sh.http_get(self.server.http_port, "/config")
        self.assertEqual(status, 200)
        self.assertIn("Content-Type: application/json", head)
        value = json.loads(body)
        # compact, keys in order
        self.assertEqual(body.decode(), json.dumps(value, separators=(",", ":"), sort_keys=True))
        return value

    def socket(self, origin="own"):
        ws = sh.WebSocket(self.server.http_port, origin=origin)
        self.addCleanup(ws.close)
        return ws

    def command(self, ws, command, value=None, with_value=True):
        msg = {"command": command}
        if with_value:
            msg["value"] = value
        ws.send_text(json.dumps(msg))

    def eventually(self, check, timeout=15):
        """Polls `check` until it holds: commands run on the page's threads, not the caller's."""
        deadline = time.time() + timeout
        while True:
            try:
                if check():
                    return
            except (OSError, vp.ConnectionClosed, AssertionError):
                if time.time() > deadline:
                    raise
            if time.time() > deadline:
                self.fail("condition not reached")
            time.sleep(0.05)

    def test_config_and_log(self):
        cfg = self.config()
        self.assertEqual(set(cfg), {"ws_port", "sv_auto_start", "sv_auto_update", "sv_num_thread", "sv_ip_address"})
        self.assertEqual(cfg["ws_port"], self.server.http_port)
        self.assertEqual(cfg["sv_num_thread"], 4)
        self.assertIsInstance(cfg["sv_ip_address"], str)
        status, head, body = sh.http_get(self.server.http_port, "/log")
        self.assertEqual(status, 200)
        self.assertIn("Content-Type: text/plain", head)
        text = body.decode()
        self.assertIn("===== Logging initialized. =====", text)
        self.assertIn("Server version: 3.3.0", text)
        self.assertIn("[UI-Server] - Starting on port: 127.0.0.1:%d" % self.server.http_port, text)

    def test_files_and_refusals(self):
        status, _, body = sh.http_get(self.server.http_port, "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<title>Match Server</title>", body)
        home = os.path.join(self.server.server_dir, "home")
        os.makedirs(os.path.join(home, "private"), exist_ok=True)
        with open(os.path.join(home, "private", "notes.txt"), "w") as f:
            f.write("secret")
        cases = [
            # (path, Host header, allowed statuses)
            ("/private/", None, (403, 404)),                     # no directory listing
            ("/private/notes.txt", None, (200,)),
            ("/../server.cfg", None, (400, 403, 404)),           # nothing above the home folder
            ("/config", "attacker.example:%d" % self.server.http_port, (403,)),  # DNS rebinding
            ("/log", "attacker.example", (403,)),
        ]
        for path, host, allowed in cases:
            with self.subTest(path=path, host=host):
                status, _, body = sh.http_get(self.server.http_port, path, host=host)
                self.assertIn(status, allowed)
                if path == "/private/":
                    self.assertNotIn(b"notes.txt", body)
                if path == "/../server.cfg":
                    self.assertNotIn(b"http_port", body)
        # Only 127.0.0.1 is listened on.
        with self.assertRaises(OSError):
            other = [a for a in (sh.socket.gethostbyname(sh.socket.gethostname()),) if not a.startswith("127.")]
            if not other:
                raise OSError("no other address")
            sh.socket.create_connection((other[0], self.server.http_port), timeout=3).close()

    def test_socket_origin_check_and_statistics(self):
        foreign = sh.WebSocket(self.server.http_port, origin="http://attacker.example")
        self.assertFalse(foreign.accepted, foreign.head)
        foreign.close()
        plain = self.socket(origin=None)
        self.assertTrue(plain.accepted, plain.head)
        a, b = self.socket(), self.socket()
        self.assertTrue(a.accepted and b.accepted)
        with self.server.client(ip="10.20.30.40", machine="stats-host"), \
                self.server.client(ip="10.20.30.40", machine="stats-host"):
            row = {"ipAddress": "10.20.30.40", "machineName": "stats-host", "numConn": 2}
            deadline = time.time() + 10
            while time.time() < deadline:
                stats = a.recv_command("serverStats")["value"]
                if row in stats["connections"]:
                    break
            self.assertTrue(stats["server"]["isStarted"])
            self.assertIn(row, stats["connections"])
            self.assertIsInstance(stats["server"]["serverTime"], int)
        b.recv_command("serverStats")
        a.close()
        b.recv_command("serverStats")  # the other page keeps receiving

    def test_commands(self):
        ws = self.socket()
        self.assertTrue(ws.accepted)
        # Bad frames change nothing and keep the socket open.
        for frame in ("not json", "[]", "{}", '{"value": true}', '{"command": "autostart_server"}',
                      '{"command": "autostart_server", "value": "yes"}', '{"command": "server_port", "value": 70000}',
                      '{"command": "no_such_command", "value": 1}'):
            ws.send_text(frame)
        ws.recv_command("serverStats")
        ws.recv_command("serverStats")
        before = read(self.server.cfg_path)
        self.assertEqual(json.loads(before)["auto_start"], True)
        self.assertTrue(self.config()["sv_auto_start"])

        self.command(ws, "autostart_server", False)
        self.command(ws, "auto_check_updates", False)
        self.eventually(lambda: (self.config()["sv_auto_start"], self.config()["sv_auto_update"]) == (False, False))
        new_port = sh.free_port()
        self.command(ws, "server_port", new_port)
        expected = sh.config_text(new_port, self.server.http_port, auto_start=False).replace(
            '"auto_check_updates": true', '"auto_check_updates": false')
        self.eventually(lambda: read(self.server.cfg_path).decode() == expected)

        # deactivate_client closes every client with that address, and only those.
        with self.server.client(ip="10.9.9.9") as gone1, self.server.client(ip="10.9.9.9") as gone2, \
                self.server.client(ip="10.9.9.8") as stays:
            self.command(ws, "deactivate_client", "10.9.9.9")
            self.assertTrue(gone1.closed_by_peer())
            self.assertTrue(gone2.closed_by_peer())
            stays.send(vp.NET_PING, {"clientTime": 1, "serverTime": 0})
            self.assertEqual(stays.recv_json()[0], vp.NET_PING)

        # restart_server moves the TCP server to the saved port; old clients are dropped.
        old = self.server.client()
        self.command(ws, "restart_server", with_value=False)
        self.assertTrue(old.closed_by_peer())
        old.close()
        self.server.port = new_port  # where the server now listens

        def serves_on_new_port():
            with self.server.client() as c:
                self.assertEqual(c.server_state["httpPort"], self.server.http_port)
                c.send(vp.NET_PING, {"clientTime": 2, "serverTime": 0})
                return c.recv_json()[0] == vp.NET_PING
        self.eventually(serves_on_new_port)

    def test_restart_while_jobs_run(self):
        # Jobs still on the pool keep the replaced server object alive until they end.
        ws = self.socket()
        pixels = bytes((x * 7 + y * 3) % 256 for y in range(90) for x in range(160 * 3))
        target = {"data": vp.encode_bytes(pixels), "width": 160, "height": 90,
                  "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}
        c = self.server.client()
        for i in range(6):
            c.send(vp.VX_PERFORM_AWB, {"clientId": "c", "jobId": "r%d" % i, "flags": 31, "target": target})
        self.command(ws, "restart_server", with_value=False)
        self.assertTrue(c.closed_by_peer())
        c.close()

        def serves():
            with self.server.client() as fresh:
                fresh.send(vp.NET_PING, {"clientTime": 4, "serverTime": 0})
                return fresh.recv_json()[0] == vp.NET_PING
        self.eventually(serves)
        time.sleep(2.0)  # let the orphaned jobs finish against the old object
        self.eventually(serves)
        self.assertIsNone(self.server.proc.poll())

    def test_settings_save_failure_is_reported(self):
        # A folder in the way of "server.cfg" makes the save fail (the tests may run as root,
        # so a read-only folder would not).
        saved = read(self.server.cfg_path)
        os.remove(self.server.cfg_path)
        os.makedirs(os.path.join(self.server.cfg_path, "in-the-way"))
        try:
            ws = self.socket()
            want = not self.config()["sv_auto_update"]
            self.command(ws, "auto_check_updates", want)
            self.assertEqual(ws.recv_command("error")["value"], "The settings could not be saved")
            self.eventually(lambda: "Failed to save server config file" in read(self.server.log_path).decode()
                            or "Failed to save server config file" in self.server.output())
            self.assertEqual(self.config()["sv_auto_update"], want)  # kept in memory
        finally:
            shutil.rmtree(self.server.cfg_path)
            with open(self.server.cfg_path, "wb") as f:
                f.write(saved)

    def test_page_screenshot(self):
        browser = shutil.which("chromium") or shutil.which("chromium-browser")
        if not browser:
            self.skipTest("no headless Chromium on this machine")
        out = os.path.join(self.server.tmp.name, "page.png")
        url = "http://127.0.0.1:%d/" % self.server.http_port

        def run(*extra):
            # The closed network of the test machines refuses Chromium's own
            # background connections; these flags keep it to our page.
            profile = tempfile.mkdtemp(dir=self.server.tmp.name)
            return subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                                   "--window-size=900,900", "--virtual-time-budget=5000", *extra, url],
                                  timeout=120, check=True, capture_output=True)

        run("--screenshot=" + out)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertGreater(os.path.getsize(out), 1000)
        # The rendered page is the server's own status page.
        dom = run("--dump-dom").stdout.decode("utf-8", "replace")
        self.assertIn('id="state"', dom)
        self.assertIn('id="clients"', dom)


class PagePortTakenTest(unittest.TestCase):
    def test_page_start_failure_is_reported_and_matching_goes_on(self):
        server = sh.ServerProcess(ui=True)
        self.addCleanup(server.close)
        blocker = sh.socket.socket(sh.socket.AF_INET, sh.socket.SOCK_STREAM)
        self.addCleanup(blocker.close)
        blocker.bind(("127.0.0.1", server.http_port))
        blocker.listen(1)
        server.start(wait_for="[Server] - Listening on port")
        server.wait_output("The web page is not available")
        self.assertIn("[UI-Server] - Failed to start on port: 127.0.0.1:%d" % server.http_port, server.output())
        self.assertNotIn("[UI-Server] - Starting on port", server.output())
        with server.client() as c:
            c.send(vp.NET_PING, {"clientTime": 9, "serverTime": 0})
            self.assertEqual(c.recv_json()[0], vp.NET_PING)
        self.assertEqual(server.stop(), 0)


class SettingsFormsTest(unittest.TestCase):
    def test_other_key_order_fraction_and_extra_key(self):
        port, http_port = sh.free_port(), sh.free_port()
        text = json.dumps({"port": port + 0.9, "num_threads": True, "name": "Caf\u00e9", "http_port": http_port,
                           "colour": "ignored", "auto_start": True, "auto_check_updates": False},
                          ensure_ascii=False)
        server = sh.ServerProcess(ui=True, config=text)
        self.addCleanup(server.close)
        server.start(wait_for="[UI-Server] - Starting on port")
        server.wait_output("[Server] - Listening on port %d" % port)  # the fraction is cut
        cfg = json.loads(sh.http_get(http_port, "/config")[2])
        self.assertEqual((cfg["sv_num_thread"], cfg["sv_auto_update"]), (1, False))
        ws = sh.WebSocket(http_port)
        self.addCleanup(ws.close)
        ws.send_text(json.dumps({"command": "autostart_server", "value": False}))
        expected = json.dumps({"auto_check_updates": False, "auto_start": False, "http_port": http_port,
                               "name": "Caf\u00e9", "num_threads": 1, "port": port},
                              indent=2, sort_keys=True, ensure_ascii=False)
        deadline = time.time() + 15
        while read(server.cfg_path).decode("utf-8") != expected and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(read(server.cfg_path).decode("utf-8"), expected)  # extra key gone, UTF-8 as is
        self.assertEqual(server.stop(), 0)


class NoUiTest(unittest.TestCase):
    def test_both_spellings_leave_the_page_out(self):
        # The older one-dash spelling stays for the scripts that use it.
        for spelling in ("--no-ui", "-noUi"):
            with self.subTest(spelling=spelling):
                server = sh.ServerProcess(ui=False)
                self.addCleanup(server.close)
                server.args = [server.args[0], spelling]
                server.start(wait_for="[Server] - Listening on port")
                time.sleep(1)  # the page would start right after the TCP server
                self.assertFalse(sh.port_is_free(server.port), "the TCP server does not listen")
                self.assertTrue(sh.port_is_free(server.http_port), "the page listens")
                self.assertNotIn("[UI-Server] - Starting on port", server.output())
                self.assertEqual(server.stop(), 0)


class StartUpTest(unittest.TestCase):
    """Start-ups that end before the server serves."""

    def run_server(self, server, timeout=60):
        server.start()
        rc = server.wait_exit(timeout)
        return rc, server.output()

    def test_first_start_writes_the_default_settings(self):
        empty = os.path.join(sh.tempfile.gettempdir(), "vxai_no_resources_%d" % os.getpid())
        os.makedirs(empty, exist_ok=True)
        self.addCleanup(shutil.rmtree, empty, True)
        # No resources: start-up goes as far as the settings, then ends with a clear error.
        server = sh.ServerProcess(ui=False, config=False, install_looks=False,
                                  extra_env={"VXAI_RESOURCE_DIR": empty})
        self.addCleanup(server.close)
        rc, out = self.run_server(server)
        self.assertNotEqual(rc, 0)
        self.assertEqual(read(server.cfg_path).decode(), sh.config_text(1234, 8181))
        self.assertEqual(json.loads(read(server.cfg_path)), {
            "auto_check_updates": True, "auto_start": True, "http_port": 8181, "name": "MatchServer",
            "num_threads": 4, "port": 1234})
        self.assertTrue(os.path.isdir(os.path.join(server.server_dir, "home")))
        log = read(server.log_path).decode()
        order = [log.index(s) for s in ("===== Logging initialized. =====", "Server version: 3.3.0",
                                        "Server config not found, creating default!")]
        self.assertEqual(order, sorted(order))
        # vxai-info names the same match server version as the server's log.
        info = subprocess.run([os.path.join(sh.BIN, "vxai-info")], capture_output=True, text=True, timeout=60)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("match server 3.3.0", info.stdout.splitlines())
        self.assertIn("Start-up failed:", out)

    def test_bad_settings_end_start_up(self):
        port = sh.free_port()
        good = json.loads(sh.config_text(port, sh.free_port()))
        cases = {
            "empty file": "",
            "not json": "{port: 1}",
            "missing num_threads": json.dumps({k: v for k, v in good.items() if k != "num_threads"}),
            "port out of range": json.dumps(dict(good, port=70000)),
            "negative port": json.dumps(dict(good, port=-1)),
            "num_threads at 2^64": json.dumps(dict(good, num_threads=2 ** 64)),
            "num_threads 1e30": json.dumps(dict(good, num_threads=1e30)),
            "port as text": json.dumps(dict(good, port="1234")),
            "flag as number": json.dumps(dict(good, auto_start=1)),
            "not an object": "[1, 2]",
        }
        for name, text in cases.items():
            with self.subTest(name):
                server = sh.ServerProcess(ui=False, config=text, install_looks=False)
                try:
                    rc, out = self.run_server(server)
                    self.assertEqual(rc, 1, out)
                    self.assertIn("Failed to parse server config file, reason:", out)
                    self.assertEqual(read(server.cfg_path).decode(), text)  # left as it was
                finally:
                    server.close()

    def test_server_folder_blocked_by_a_file(self):
        server = sh.ServerProcess(ui=False, config=False, install_looks=False)
        self.addCleanup(server.close)
        with open(server.server_dir, "w") as f:
            f.write("in the way")
        rc, out = self.run_server(server)
        self.assertNotEqual(rc, 0)
        self.assertNotIn("Logging initialized", out)


if __name__ == "__main__":
    unittest.main()
