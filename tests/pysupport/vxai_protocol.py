"""A client of the match-server protocol, written from its wire format alone.

Connection: TCP. First the validation handshake: the server sends an 8-byte
little-endian unsigned challenge; the client answers with scramble(challenge),
also 8 bytes little-endian. A wrong answer makes the server close the socket.

Then messages in both directions, the server speaking first:
    offset 0  int32 LE   message id
    offset 4  4 bytes    filler, sent as zeros, ignored when read
    offset 8  uint64 LE  body length N
    offset 16 N bytes    UTF-8 JSON body (absent for an empty payload)

Bodies are JSON written with an indent of 0: a line feed after every opening
brace/bracket and comma, no indentation, ": " between key and value, keys
sorted, non-ASCII characters unescaped. `encode_body` writes exactly that.

Byte vectors (image data) are base64 text in lines of 76 characters, each line
ended by a line feed, the last (shorter, possibly empty) line too.
"""

import base64
import json
import socket
import struct

HEADER = struct.Struct("<iIQ")
U64 = struct.Struct("<Q")
MASK64 = (1 << 64) - 1
MAX_BODY = 128 * 1024 * 1024

# Message ids.
NET_ERROR_GENERIC = -500
NET_JOB_FAILED = -498
NET_UNDEFINED = -1
NET_SEND_SERVER_STATE = 1
NET_SEND_CLIENT_STATE = 2
NET_SEND_CLIENT_HELLO = 3
NET_PING = 4
VX_STYLE_CHANGE_REQ = 5
SV_STYLE_CHANGED = 6
VX_TARGET_CHANGE_REQ = 7
SV_TARGET_CHANGED = 8
VX_PERFORM_MATCH = 9
SV_MATCH_PERFORMED = 10
VX_CANCEL_JOB = 11
VX_QUERY_JOB_STATUS = 12
SV_SEND_JOB_STATUS = 13
VX_PERFORM_AWB = 16
SV_AWB_PERFORMED = 17

# The two fixed constants of the handshake transform.
_SALT = 0x5A17C0DE9BADF00D
_MULTIPLIER = 0x9E3779B97F4A7C15


def scramble(challenge):
    """The answer to a challenge (both unsigned 64-bit)."""
    x = (challenge ^ _SALT) & MASK64
    x = ((x << 29) | (x >> 35)) & MASK64
    x = (x * _MULTIPLIER) & MASK64
    return x ^ (x >> 32)


def encode_body(payload):
    """The body bytes of a payload: empty for None, {} and []."""
    if payload is None or payload == {} or payload == []:
        return b""
    return json.dumps(payload, indent=0, sort_keys=True, ensure_ascii=False).encode("utf-8")


def encode_header(msg_id, size, filler=0):
    return HEADER.pack(msg_id, filler, size)


def encode_bytes(data):
    """Base64 text of bytes in the protocol's line layout: each run of 57 bytes
    is a 76-character line and a line feed; the rest (0 to 56 bytes) is the last
    line, ended by a line feed when it needs no "=" padding."""
    data = bytes(data)
    full = len(data) - len(data) % 57
    out = "".join(base64.b64encode(data[i:i + 57]).decode("ascii") + "\n" for i in range(0, full, 57))
    return out + base64.b64encode(data[full:]).decode("ascii") + ("\n" if len(data) % 3 == 0 else "")


def decode_bytes(text):
    """Bytes of base64 text, skipping every character outside the alphabet."""
    alphabet = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    kept = "".join(c for c in text if c in alphabet)
    if len(kept) % 4 == 1:
        kept = kept[:-1]  # a lone character carries no whole byte
    return base64.b64decode(kept + "=" * (-len(kept) % 4))


class ConnectionClosed(Exception):
    """The peer closed the stream."""


class Client:
    """One blocking connection. Use as a context manager or call close()."""

    def __init__(self, host, port, timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.settimeout(timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def read_exact(self, n):
        chunks = []
        while n > 0:
            chunk = self.sock.recv(min(n, 1 << 20))
            if not chunk:
                raise ConnectionClosed()
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def handshake(self, answer=None):
        """Reads the challenge and answers it (with `answer` when given)."""
        challenge = U64.unpack(self.read_exact(8))[0]
        self.sock.sendall(U64.pack(scramble(challenge) if answer is None else answer & MASK64))
        return challenge

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, msg_id, payload=None, body=None, filler=0):
        """Sends a payload (as JSON) or ready body bytes."""
        if body is None:
            body = encode_body(payload)
        self.sock.sendall(encode_header(msg_id, len(body), filler) + body)

    def recv(self):
        """(id, body bytes) of the next message."""
        msg_id, _filler, size = HEADER.unpack(self.read_exact(HEADER.size))
        if size > MAX_BODY:
            raise ValueError("announced body of %d bytes" % size)
        return msg_id, self.read_exact(size) if size else b""

    def recv_json(self):
        msg_id, body = self.recv()
        return msg_id, (json.loads(body.decode("utf-8")) if body else None)

    def closed_by_peer(self):
        """True when the server has closed the stream (after reading what is left)."""
        try:
            while True:
                if not self.sock.recv(65536):
                    return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False
