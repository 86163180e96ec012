"""What the match-server tests of the plug-in share: the plug-in in the test
host in a private folder tree, a recorder that sits between the plug-in and
a server and decodes every message, a scripted stand-in server speaking the
protocol (tests/pysupport's framing), and the grade arithmetic of the match
group written out here from its definition."""

import json
import os
import pathlib
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = pathlib.Path(os.environ.get("VXAI_SOURCE_DIR", "."))
sys.path.insert(0, str(SOURCE / "tests" / "pysupport"))
sys.path.insert(0, str(SOURCE / "src" / "apps" / "Server" / "tests"))
import vxai_folders as vf  # noqa: E402
import vxai_protocol as vp  # noqa: E402

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", "."))
HOST = BIN / "vxai-ofxhost"
BUNDLE = BIN.parent / "OFX" / "Plugins" / "VexmereAiOfx.ofx.bundle"
BUILT = HOST.exists() and BUNDLE.exists()
IDT = "5D486E43-BCE8-40E5-9471-D3EE4AD44245"
ODT = "88181F53-F403-41D6-BC80-D199E01D0C62"
# The spdlog default logger's lines, should any reach the host's output.
LOG_LINE = re.compile(r"^\[\d{4}-\d\d-\d\d ")

MATCH_DOUBLES = ["liftWhite", "liftRed", "liftGreen", "liftBlue", "gammaWhite", "gammaRed", "gammaGreen",
                 "gammaBlue", "gainWhite", "gainRed", "gainGreen", "gainBlue", "matchSaturation"]
PRINTER_LIGHTS = ["printerLightsWhite", "printerLightsRed", "printerLightsGreen", "printerLightsBlue"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def config_text(address, port, name="MatchServer"):
    return json.dumps([{"address": address, "name": name, "port": port}], indent=2, sort_keys=True)


def expected_match_group(cdl, grade_only):
    """The match group a grade writes: lift channels minus the master, gamma and
    gain channels over the master (neutral when the master is 0 or less), all
    clamped; the saturation less 1 for Match, 0 otherwise."""
    def clamp(x, lo, hi):
        return min(max(x, lo), hi)
    out = {}
    for wheel, key, ratio, lo, hi in (("lift", "liftValue", False, -1, 1), ("gamma", "gammaValue", True, 0, 2),
                                      ("gain", "gainValue", True, 0, 2)):
        master, rgb = cdl[key]["master"], cdl[key]["rgb"]
        out[wheel + "White"] = clamp(master, lo, hi)
        for name, c in zip(("Red", "Green", "Blue"), rgb):
            if ratio:
                out[wheel + name] = clamp(c / master, lo, hi) if master > 0 else 1.0
            else:
                out[wheel + name] = clamp(c - master, lo, hi)
    out["matchSaturation"] = 0.0 if grade_only else clamp(cdl["saturation"] - 1, -1, 1)
    return out


class PluginHost:
    """The plug-in in vxai-ofxhost with its own HOME, XDG and shared folders."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_ofx_match_")
        self.root = pathlib.Path(self._tmp.name)
        self.env = vf.private_env(str(self.root / "env"))
        self.shared = pathlib.Path(self.env["VXAI_SHARED_DIR"])
        self.config = self.shared / "Configs" / "VXAi_Server.cfg"

    def close(self):
        self._tmp.cleanup()

    def write_config(self, text):
        self.config.parent.mkdir(parents=True, exist_ok=True)
        self.config.write_text(text)
        os.chmod(self.config, 0o600)

    def log(self):
        path = self.shared / "Logs" / "VexmereAi-OFX.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def run(self, steps, timeout=120, options=()):
        """(steps' results, seconds taken), the host run with the options given."""
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": steps}))
        start = time.monotonic()
        try:
            result = subprocess.run([str(HOST), *options, "run", str(BUNDLE), str(script)], env=self.env,
                                    capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the host did not end within %d s; the plug-in's log ends:\n%s"
                                 % (timeout, self.log()[-3000:])) from None
        took = time.monotonic() - start
        if result.returncode != 0:
            raise AssertionError("host failed (%d): %s" % (result.returncode, result.stderr[-3000:]))
        stray = [line for line in result.stdout.splitlines() if LOG_LINE.match(line)]
        if stray:
            raise AssertionError("log lines in the host's output: %r" % stray)
        out = json.loads(result.stdout)
        for step in out["steps"]:
            if "error" in step:
                raise AssertionError("step failed: %r" % step)
        return out["steps"], took


def values(step):
    return step["values"]


def label(step):
    return step["values"]["props"]["OfxPropLabel"][0]


class _Stream:
    """Decodes one direction of a connection: the 8 handshake bytes, then frames."""

    def __init__(self, sink, direction):
        self.buf = b""
        self.handshake = None
        self.sink, self.direction = sink, direction

    def feed(self, data):
        self.buf += data
        if self.handshake is None:
            if len(self.buf) < 8:
                return
            self.handshake, self.buf = struct.unpack("<Q", self.buf[:8])[0], self.buf[8:]
        while len(self.buf) >= vp.HEADER.size:
            msg_id, _filler, size = vp.HEADER.unpack(self.buf[:vp.HEADER.size])
            if len(self.buf) < vp.HEADER.size + size:
                return
            body = self.buf[vp.HEADER.size:vp.HEADER.size + size]
            self.buf = self.buf[vp.HEADER.size + size:]
            self.sink(self.direction, msg_id, json.loads(body.decode("utf-8")) if body else None)


class Recorder:
    """A TCP relay on 127.0.0.1 between the plug-in and a server that decodes
    every message both ways: messages() lists (direction, id, body), direction
    "out" from the plug-in, "in" from the server."""

    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self._lock = threading.Lock()
        self._messages = []
        self.connections = 0
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _record(self, direction, msg_id, body):
        with self._lock:
            self._messages.append((direction, msg_id, body))

    def messages(self, msg_id=None, direction=None):
        with self._lock:
            return [m for m in self._messages if (msg_id is None or m[1] == msg_id) and
                    (direction is None or m[0] == direction)]

    def _accept(self):
        while not self._stop.is_set():
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.connections += 1
            server = socket.create_connection(("127.0.0.1", self.upstream), timeout=10)
            for src, dst, direction in ((client, server, "out"), (server, client, "in")):
                t = threading.Thread(target=self._pump, args=(src, dst, _Stream(self._record, direction)), daemon=True)
                t.start()
                self._threads.append(t)

    def _pump(self, src, dst, stream):
        src.settimeout(0.2)
        try:
            while not self._stop.is_set():
                try:
                    data = src.recv(1 << 20)
                except socket.timeout:
                    continue
                if not data:
                    break
                stream.feed(data)
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def close(self):
        self._stop.set()
        self.listener.close()
        for t in self._threads:
            t.join(timeout=5)


class FakeServer:
    """A stand-in match server on 127.0.0.1: the handshake, server state, client
    state; then `on_job(index, msg_id, body, send)` for every match or
    white-balance request (on a thread of its own), and `greeting(send)` right
    after the client state. Every received message is kept."""

    def __init__(self, on_job=None, greeting=None):
        self.on_job, self.greeting = on_job, greeting
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.received = []
        self.session_id = "fake-session-7"
        self._stop = threading.Event()
        self._jobs = 0
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def stopping(self, seconds):
        """Waits `seconds`; True when the server is being closed meanwhile."""
        return self._stop.wait(seconds)

    def _accept(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            t = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            t.start()
            self._threads.append(t)

    def _serve(self, conn):
        lock = threading.Lock()

        def send(msg_id, payload):
            body = vp.encode_body(payload)
            with lock:
                conn.sendall(vp.encode_header(msg_id, len(body)) + body)

        def read_exact(n):
            data = b""
            while len(data) < n:
                try:
                    chunk = conn.recv(n - len(data))
                except socket.timeout:
                    if self._stop.is_set():
                        raise ConnectionError("stopping")
                    continue
                if not chunk:
                    raise ConnectionError("closed")
                data += chunk
            return data

        conn.settimeout(0.2)
        try:
            challenge = 0x1234_5678_9ABC_DEF0
            conn.sendall(struct.pack("<Q", challenge))
            if struct.unpack("<Q", read_exact(8))[0] != vp.scramble(challenge):
                return
            send(vp.NET_SEND_SERVER_STATE, {"idts": {IDT: "REC709 IDT"}, "odts": {ODT: "REC709"}, "models": {},
                                            "httpPort": None})
            while not self._stop.is_set():
                msg_id, _f, size = vp.HEADER.unpack(read_exact(vp.HEADER.size))
                body = json.loads(read_exact(size).decode()) if size else None
                self.received.append((msg_id, body))
                if msg_id == vp.NET_SEND_CLIENT_HELLO:
                    send(vp.NET_SEND_CLIENT_STATE, {"sessionId": self.session_id})
                    if self.greeting:
                        self.greeting(send)
                elif msg_id in (vp.VX_PERFORM_MATCH, vp.VX_PERFORM_AWB) and self.on_job:
                    index, self._jobs = self._jobs, self._jobs + 1
                    t = threading.Thread(target=self.on_job, args=(index, msg_id, body, send), daemon=True)
                    t.start()
                    self._threads.append(t)
        except (ConnectionError, OSError):
            pass
        finally:
            conn.close()

    def close(self):
        self._stop.set()
        self.listener.close()
        for t in self._threads:
            t.join(timeout=5)
