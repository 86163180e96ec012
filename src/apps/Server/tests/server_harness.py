"""Runs vxaiserver as a real process in a private folder tree on 127.0.0.1, and
a minimal web-socket client (socket + base64 + hashlib) for its page."""

import base64
import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders as vf  # noqa: E402
import vxai_protocol as vp  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
RES = os.environ.get("VXAI_BUILD_RESOURCE_DIR", "")
# Sanitised builds start several times slower (the model runtime above all).
START_TIMEOUT = 120 * (4 if vf.sanitised() else 1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("0.0.0.0", port))
            return True
        except OSError:
            return False


def config_text(port, http_port, auto_start=True):
    # What the server writes: indent 2, sorted keys, no final line feed.
    return json.dumps({"auto_check_updates": True, "auto_start": auto_start, "http_port": http_port,
                       "name": "MatchServer", "num_threads": 4, "port": port}, indent=2, sort_keys=True)


class ServerProcess:
    """One server in its own HOME / XDG / shared folder."""

    def __init__(self, ui=True, config=None, extra_env=None, install_looks=True):
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_server_test_")
        root = self.tmp.name
        self.env = vf.private_env(root)
        self.env.update(extra_env or {})
        for key in vf.FOLDER_VARIABLES:
            os.makedirs(self.env[key], exist_ok=True)
        self.server_dir = os.path.join(self.env["XDG_DATA_HOME"], "vxai_server3")
        self.cfg_path = os.path.join(self.server_dir, "server.cfg")
        self.log_path = os.path.join(self.server_dir, "vxai_server.log")
        self.port = free_port()
        self.http_port = free_port()
        if install_looks:
            subprocess.run([os.path.join(BIN, "vxai-looklib"), "install", os.path.join(RES, "Vexmere_X01s"),
                            os.path.join(self.env["VXAI_SHARED_DIR"], "vxai-shared", "Vexmere_X01s")],
                           env=self.env, check=True, stdout=subprocess.DEVNULL, timeout=120)
        if config is not False:
            os.makedirs(self.server_dir, exist_ok=True)
            with open(self.cfg_path, "w", encoding="utf-8") as f:
                f.write(config if config is not None else config_text(self.port, self.http_port))
        self.args = [os.path.join(BIN, "vxaiserver")] + ([] if ui else ["-noUi"])
        self.out_path = os.path.join(root, "stdout.txt")
        self.proc = None

    def start(self, wait_for=None):
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen(self.args, env=self.env, stdout=self.out, stderr=subprocess.STDOUT)
        if wait_for:
            self.wait_output(wait_for)
        return self

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_output(self, text, timeout=START_TIMEOUT):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.output():
                return
            if self.proc.poll() is not None:
                raise RuntimeError("server ended (%s):\n%s" % (self.proc.returncode, self.output()[-3000:]))
            time.sleep(0.1)
        raise TimeoutError("no %r in the server output:\n%s" % (text, self.output()[-3000:]))

    def wait_exit(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise

    def stop(self):
        """SIGTERM; the exit status."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        rc = self.wait_exit() if self.proc else None
        return rc

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if getattr(self, "out", None):
            self.out.close()
        if os.environ.get("VXAI_SERVER_TEST_SHOW_OUTPUT") and os.path.exists(self.out_path):
            sys.stderr.write(self.output()[-6000:])
        self.tmp.cleanup()

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def client(self, hello=True, ip="10.1.2.3", machine="test-machine", timeout=60):
        c = vp.Client("127.0.0.1", self.port, timeout=timeout)
        c.handshake()
        msg_id, state = c.recv_json()
        assert msg_id == vp.NET_SEND_SERVER_STATE, msg_id
        c.server_state = state
        if hello:
            c.send(vp.NET_SEND_CLIENT_HELLO, {"ipAddress": ip, "machineName": machine})
            msg_id, cs = c.recv_json()
            assert msg_id == vp.NET_SEND_CLIENT_STATE, msg_id
            c.session_id = cs["sessionId"]
        return c


def http_get(port, path, host=None, timeout=10):
    """(status, headers text, body bytes) of one GET."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                   % (path, host or "127.0.0.1:%d" % port)).encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1]) if head else 0
    return status, head.decode("latin-1"), body


class WebSocket:
    """Just enough of RFC 6455 for text frames."""
    GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, port, origin="own", timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /ws HTTP/1.1", "Host: 127.0.0.1:%d" % port, "Upgrade: websocket", "Connection: Upgrade",
                 "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
        if origin == "own":
            lines.append("Origin: http://127.0.0.1:%d" % port)
        elif origin:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                break
            head += chunk
        self.head = head.decode("latin-1")
        self.status = int(self.head.split(" ")[1]) if self.head else 0
        expected = base64.b64encode(hashlib.sha1((key + self.GUID).encode()).digest()).decode()
        self.accepted = self.status == 101 and ("Sec-WebSocket-Accept: " + expected) in self.head

    def send_text(self, text):
        payload = text.encode("utf-8")
        mask = os.urandom(4)
        n = len(payload)
        header = bytes([0x81])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise vp.ConnectionClosed()
            data += chunk
        return data

    def recv_text(self):
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            if b0 & 0x0F == 0x1:
                return payload.decode("utf-8")
            if b0 & 0x0F == 0x8:
                raise vp.ConnectionClosed()

    def recv_command(self, command, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            msg = json.loads(self.recv_text())
            if msg.get("command") == command:
                return msg
        raise TimeoutError(command)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
