"""Cross-checks of the system's codecs against independent implementations:
Python's zlib, lzma, base64 and uuid, python3-lz4, and the xz tool. Drives the
vxai-codec tool over pipes."""

import base64
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import uuid
import zlib

import lz4.block
import numpy as np

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
from vxai_folders import sanitised  # noqa: E402

# AddressSanitizer adds its shadow memory and quarantine to a peak.
RSS_SLACK_MIB = 150 if sanitised("address") else 0

TOOL = os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-codec")
MIB = 1024 * 1024


def run(*args, data=b"", check=True):
    proc = subprocess.run([TOOL, *args], input=data, capture_output=True, timeout=120)
    if check and proc.returncode != 0:
        raise AssertionError(f"vxai-codec {' '.join(args)} failed: {proc.stderr.decode()}")
    return proc


def peak_rss_mib(*args, data=b""):
    """Runs the tool in a fresh child and returns (exit code, its peak RSS in MiB)."""
    helper = (
        "import resource, subprocess, sys\n"
        "p = subprocess.run(sys.argv[1:], input=sys.stdin.buffer.read(), capture_output=True)\n"
        "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    )
    out = subprocess.run([sys.executable, "-c", helper, TOOL, *args], input=data,
                         capture_output=True, timeout=120, check=True).stdout.split()
    return int(out[0]), int(out[1]) / 1024


def samples():
    rng = random.Random(1)
    lut = b"".join(struct.pack("<3f", r / 32, g / 32, b / 32 * 0.9)
                   for b in range(33) for g in range(33) for r in range(33))
    return {
        "short text": b"hello, codec",
        "zeros": bytes(200000),
        "random": rng.randbytes(70000),
        "lut 33": lut,
        "text": "".join(f"line {i * 7919 % 1000}\n" for i in range(40000)).encode(),
    }


def lz4_frame_decode(frame):
    """Independent reader of the bv41/bv4-/bv4$ frame."""
    out = bytearray()
    at = 0
    while True:
        magic = frame[at:at + 4]
        at += 4
        if magic == b"bv4$":
            return bytes(out)
        if magic == b"bv41":
            decoded, encoded = struct.unpack_from("<II", frame, at)
            at += 8
            block = lz4.block.decompress(frame[at:at + encoded], uncompressed_size=decoded,
                                         dict=bytes(out[-65536:]))
            assert len(block) == decoded
            out += block
            at += encoded
        elif magic == b"bv4-":
            (size,) = struct.unpack_from("<I", frame, at)
            at += 4
            out += frame[at:at + size]
            at += size
        else:
            raise ValueError(f"bad magic {magic!r}")


def lz4_frame_encode(data, stored=False):
    """Independent writer: independent blocks (no history), 64 KiB each."""
    out = bytearray()
    for at in range(0, len(data), 65536):
        chunk = data[at:at + 65536]
        if stored:
            out += b"bv4-" + struct.pack("<I", len(chunk)) + chunk
        else:
            block = lz4.block.compress(chunk, store_size=False)
            out += b"bv41" + struct.pack("<II", len(chunk), len(block)) + block
    return bytes(out + b"bv4$")


def lz4_mixed_frame(data, blocks, linked=False):
    """Independent writer of a frame whose blocks mix stored ("s") and compressed
    ("c") chunks: `blocks` lists (kind, length) pairs, the last length running
    to the end of the data. Linked compressed blocks refer back into the 64 KiB
    before them, whatever kind of block holds those bytes."""
    out = bytearray()
    at = 0
    for i, (kind, length) in enumerate(blocks):
        chunk = data[at:] if i == len(blocks) - 1 else data[at:at + length]
        if kind == "s":
            out += b"bv4-" + struct.pack("<I", len(chunk)) + chunk
        else:
            history = bytes(data[max(0, at - 65536):at]) if linked else b""
            block = lz4.block.compress(chunk, store_size=False, dict=history)
            out += b"bv41" + struct.pack("<II", len(chunk), len(block)) + block
        at += len(chunk)
    return bytes(out + b"bv4$")


def lz4_tool_frame(data):
    """A frame of the `lz4` tool (64 KiB linked blocks), its blocks re-wrapped
    as bv41 (compressed) and bv4- (stored) blocks."""
    packed = subprocess.run(["lz4", "-c", "-B4", "-BD", "--no-frame-crc"], input=data,
                            capture_output=True, check=True).stdout
    assert packed[:4] == b"\x04\x22\x4d\x18", "not an LZ4 frame"
    flags = packed[4]
    at = 7 + (8 if flags & 0x08 else 0) + (4 if flags & 0x01 else 0)
    out = bytearray()
    produced = 0
    while True:
        (size,) = struct.unpack_from("<I", packed, at)
        at += 4
        if size == 0:
            return bytes(out + b"bv4$")
        block = packed[at:at + (size & 0x7FFFFFFF)]
        at += len(block) + (4 if flags & 0x10 else 0)
        chunk = min(65536, len(data) - produced)
        if size & 0x80000000:
            out += b"bv4-" + struct.pack("<I", len(block)) + block
        else:
            out += b"bv41" + struct.pack("<II", chunk, len(block)) + block
        produced += chunk


def float_tables(n):
    """The payload of an n^3 table, smooth and rough (noise of 1e-4 on every
    value, as a measured look has): the inputs the codecs' fast paths are
    tuned for, both ways."""
    ramp = np.arange(n, dtype=np.float64) / (n - 1)
    b, g, r = np.meshgrid(ramp, ramp, ramp, indexing="ij")
    smooth = np.stack([r * r, 1 - g, 0.5 * (b + r)], axis=-1).reshape(-1)
    noise = np.random.default_rng(5).uniform(-1e-4, 1e-4, smooth.shape)
    return {"smooth": smooth.astype("<f4").tobytes(), "rough": (smooth + noise).astype("<f4").tobytes()}


def xz_tool(data, *options):
    return subprocess.run(["xz", "-c", *options], input=data, capture_output=True, check=True).stdout


class XzTest(unittest.TestCase):
    def test_ours_passes_xz_and_python(self):
        tmp = tempfile.mkdtemp(prefix="vxai_codec_")
        try:
            for name, data in samples().items():
                packed = run("compress", "xz", data=data).stdout
                path = os.path.join(tmp, "s.xz")
                with open(path, "wb") as f:
                    f.write(packed)
                subprocess.run(["xz", "-t", path], check=True)
                listing = subprocess.run(["xz", "--robot", "-lv", path], capture_output=True,
                                         text=True, check=True).stdout
                self.assertIn("SHA-256", listing, name)
                self.assertEqual(lzma.decompress(packed), data, name)
        finally:
            shutil.rmtree(tmp)

    def test_python_streams_decode(self):
        for name, data in samples().items():
            for check in (lzma.CHECK_CRC64, lzma.CHECK_SHA256, lzma.CHECK_NONE):
                for preset in (0, 6, 9):
                    packed = lzma.compress(data, format=lzma.FORMAT_XZ, check=check, preset=preset)
                    self.assertEqual(run("decompress", "xz", data=packed).stdout, data,
                                     f"{name} check {check} preset {preset}")

    def test_refuses_gigabyte_dictionary(self):
        # A stream whose block header asks for the largest LZMA2 dictionary
        # (1.5 GiB): patch the dictionary byte and the header's CRC32.
        packed = bytearray(lzma.compress(b"abc" * 100, format=lzma.FORMAT_XZ))
        header_size = (packed[12] + 1) * 4
        header = packed[12:12 + header_size]
        at = header.find(b"\x21\x01")
        self.assertGreater(at, 0)
        header[at + 2] = 40
        header[-4:] = struct.pack("<I", zlib.crc32(bytes(header[:-4])))
        packed[12:12 + header_size] = header
        code, rss = peak_rss_mib("decompress", "xz", data=bytes(packed))
        self.assertEqual(code, 1)
        self.assertLess(rss, 200 + RSS_SLACK_MIB)

    def test_refuses_output_of_100_mib(self):
        bomb = lzma.compress(bytes(120 * MIB), format=lzma.FORMAT_XZ, preset=0)
        self.assertEqual(run("decompress", "xz", data=bomb, check=False).returncode, 1)

    def test_long_payloads_in_blocks(self):
        # Long payloads are streams of many blocks, ours and the xz tool's;
        # bytes that do not compress make blocks larger than their input.
        rng = random.Random(3)
        ramp = struct.pack("<%df" % 1_500_000, *(i % 1013 / 1012 for i in range(1_500_000)))
        for name, data in (("random", rng.randbytes(12 * MIB)), ("table", ramp + rng.randbytes(3 * MIB) + ramp)):
            ours = run("compress", "xz", data=data).stdout
            self.assertEqual(lzma.decompress(ours), data, name)
            tmp = tempfile.mkdtemp(prefix="vxai_codec_")
            try:
                path = os.path.join(tmp, "s.xz")
                with open(path, "wb") as f:
                    f.write(ours)
                subprocess.run(["xz", "-t", path], check=True)
            finally:
                shutil.rmtree(tmp)
            tool = xz_tool(data, "-T4", "--block-size=1MiB", "-0")
            for packed in (ours, tool):
                self.assertEqual(run("decompress", "xz", data=packed).stdout, data, name)
                self.assertEqual(run("decodeto", "2", str(len(data)), data=packed).stdout, data, name)
                self.assertEqual(run("decodeto", "2", str(len(data) - 1), data=packed, check=False).returncode,
                                 1, name)


    def test_float_tables_in_one_block_and_in_many(self):
        # 2 MB takes one block, 24 MB blocks on many threads; both pass the
        # xz tool's test and decode in Python to the table.
        tmp = tempfile.mkdtemp(prefix="vxai_codec_")
        try:
            for n in (56, 128):
                for kind, data in float_tables(n).items():
                    packed = run("compress", "xz", data=data).stdout
                    path = os.path.join(tmp, "t.xz")
                    with open(path, "wb") as f:
                        f.write(packed)
                    subprocess.run(["xz", "-t", path], check=True)
                    self.assertEqual(lzma.decompress(packed), data, f"{kind} {n}")
                    if kind == "smooth":
                        self.assertLess(len(packed), len(data) // 20, f"{kind} {n}")
        finally:
            shutil.rmtree(tmp)


class DeflateTest(unittest.TestCase):
    def test_ours_decodes_in_python(self):
        for name, data in samples().items():
            packed = run("compress", "deflate", data=data).stdout
            self.assertEqual(zlib.decompress(packed, -15), data, name)
        thousand = run("compress", "deflate", data=bytes(1000)).stdout
        self.assertLess(len(thousand), 20)
        self.assertEqual(zlib.decompress(thousand, -15), bytes(1000))

    def test_large_input_is_one_stream(self):
        # 40 MB of a table's floats with a run of zeros and random bytes in
        # it: Python reads one stream to its end, with nothing left over.
        rng = random.Random(2)
        ramp = struct.pack("<%df" % 3_000_000, *(i % 997 / 996 for i in range(3_000_000)))
        data = ramp + bytes(16_000_000) + rng.randbytes(4_000_000) + ramp
        packed = run("compress", "deflate", data=data).stdout
        self.assertLess(len(packed), len(data) // 2)
        d = zlib.decompressobj(-15)
        self.assertEqual(d.decompress(packed), data)
        self.assertTrue(d.eof)
        self.assertEqual(d.unused_data, b"")

    def test_float_tables_keep_their_matches(self):
        # Pieces of a rough table may be coded without matches, those of a
        # smooth one keep them, and so do the flat pieces after a rough start;
        # either way Python reads one stream of the table.
        tables = float_tables(100)
        flat = struct.pack("<3f", 0.25, 0.5, 0.75) * (len(tables["rough"]) // 12)
        tables["rough, then flat"] = tables["rough"][:256 * 1024] + flat[256 * 1024:]
        for kind, data in tables.items():
            packed = run("compress", "deflate", data=data).stdout
            d = zlib.decompressobj(-15)
            self.assertEqual(d.decompress(packed), data, kind)
            self.assertTrue(d.eof, kind)
            share = {"smooth": 0.3, "rough": 0.95, "rough, then flat": 0.06}[kind]
            self.assertLess(len(packed), len(data) * share, kind)

    def test_python_streams_decode(self):
        for name, data in samples().items():
            for level in (1, 6, 9):
                c = zlib.compressobj(level, zlib.DEFLATED, -15)
                packed = c.compress(data) + c.flush()
                self.assertEqual(run("decompress", "deflate", data=packed).stdout, data,
                                 f"{name} level {level}")

    def test_zlib_wrapped_stream_is_not_raw(self):
        self.assertEqual(run("decompress", "deflate", data=zlib.compress(b"x" * 100),
                             check=False).returncode, 1)

    def test_refuses_output_of_100_mib(self):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        bomb = c.compress(bytes(120 * MIB)) + c.flush()
        code, rss = peak_rss_mib("decompress", "deflate", data=bomb)
        self.assertEqual(code, 1)
        self.assertLess(rss, 250 + RSS_SLACK_MIB)


class LZ4Test(unittest.TestCase):
    def test_safe_block_matches_python_lz4_both_ways(self):
        for name, data in samples().items():
            ours = run("compress", "lz4safe", data=data).stdout
            self.assertEqual(struct.unpack_from("<I", ours)[0], len(data))
            self.assertEqual(lz4.block.decompress(ours), data, name)
            for mode in ("default", "high_compression"):
                theirs = lz4.block.compress(data, mode=mode, store_size=True)
                self.assertEqual(run("decompress", "lz4safe", data=theirs).stdout, data,
                                 f"{name} {mode}")
        self.assertEqual(run("compress", "lz4safe").stdout, lz4.block.compress(b"", store_size=True))

    def test_safe_block_at_lz4s_best_ratio(self):
        # Zeros compress at almost exactly LZ4's best ratio (255:1): the
        # reader's plausibility bound on the announced size must let them in.
        data = bytes(50 * MIB)
        block = lz4.block.compress(data, store_size=True)
        self.assertGreater(len(data) / (len(block) - 4), 250)
        self.assertEqual(run("decompress", "lz4safe", data=block).stdout, data)

    def test_safe_block_refuses_gigabyte_header(self):
        body = lz4.block.compress(b"small" * 10, store_size=False)
        code, rss = peak_rss_mib("decompress", "lz4safe", data=struct.pack("<I", 0xFFFFFFF0) + body)
        self.assertEqual(code, 1)
        self.assertLess(rss, 50 + RSS_SLACK_MIB)

    def test_frame_both_ways(self):
        for name, data in samples().items():
            ours = run("compress", "lz4", data=data).stdout
            self.assertEqual(lz4_frame_decode(ours), data, name)
            for stored in (False, True):
                theirs = lz4_frame_encode(data, stored)
                self.assertEqual(run("decompress", "lz4", data=theirs).stdout, data,
                                 f"{name} stored={stored}")

    def test_empty_payload_round_trips(self):
        # An empty result has no buffer: the tool must still write it (as
        # nothing) and succeed, under UBSan too.
        self.assertEqual(run("decompress", "lz4safe",
                             data=lz4.block.compress(b"", store_size=True)).stdout, b"")
        frame = run("compress", "lz4").stdout
        self.assertEqual(frame, b"bv4$")
        self.assertEqual(lz4_frame_decode(frame), b"")
        self.assertEqual(run("decompress", "lz4", data=frame).stdout, b"")
        self.assertEqual(run("decompress", "lz4", data=lz4_frame_encode(b"", True)).stdout, b"")

    def test_frame_refuses_gigabyte_header(self):
        body = lz4.block.compress(bytes(1000), store_size=False)
        frame = b"bv41" + struct.pack("<II", 0xFFFFFFF0, len(body)) + body + b"bv4$"
        code, rss = peak_rss_mib("decompress", "lz4", data=frame)
        self.assertEqual(code, 1)
        self.assertLess(rss, 50 + RSS_SLACK_MIB)


class PluginCodecTest(unittest.TestCase):
    """The plug-ins' operations: LZ4 levels, frame sizing, one-shot decode."""

    def test_safe_block_levels_match_python_lz4_both_ways(self):
        for name, data in samples().items():
            for level in (0, 12):
                ours = run("compress", "lz4safe", str(level), data=data).stdout
                self.assertEqual(lz4.block.decompress(ours), data, f"{name} level {level}")
                mode = "high_compression" if level else "default"
                theirs = lz4.block.compress(data, mode=mode, compression=level, store_size=True)
                self.assertEqual(run("decompress", "lz4safe", data=theirs).stdout, data,
                                 f"{name} level {level}")
            # Python's high-compression level 12 and ours produce the same block.
            self.assertEqual(run("compress", "lz4safe", "12", data=data).stdout,
                             lz4.block.compress(data, mode="high_compression", compression=12,
                                                store_size=True), name)

    def test_frame_size_of_python_frames(self):
        for name, data in samples().items():
            for stored in (False, True):
                frame = lz4_frame_encode(data, stored)
                self.assertEqual(int(run("framesize", data=frame).stdout), len(data), name)
                self.assertEqual(int(run("framesize", data=frame[:-4]).stdout), 0, name)

    def test_one_shot_decode_of_python_payloads(self):
        lut = samples()["lut 33"]
        raw = zlib.compressobj(9, zlib.DEFLATED, -15)
        payloads = {
            "xz": (2, lzma.compress(lut, format=lzma.FORMAT_XZ)),
            "raw deflate": (3, raw.compress(lut) + raw.flush()),
            "lz4 frame": (1, lz4_frame_encode(lut)),
        }
        for name, (algorithm, payload) in payloads.items():
            out = run("decodeto", str(algorithm), str(len(lut)), data=payload).stdout
            self.assertEqual(out, lut, name)
            short = run("decodeto", str(algorithm), str(len(lut) - 1), data=payload, check=False)
            self.assertEqual(short.returncode, 1, name)
        deflate = payloads["raw deflate"][1]
        self.assertEqual(run("decodeto", "4", str(len(lut)), data=deflate, check=False).returncode, 1)
        self.assertEqual(run("decodeto", "0", str(len(lut)), data=deflate, check=False).returncode, 1)

    def test_frames_mixing_stored_and_compressed_blocks(self):
        # An encoder may store the chunks that do not compress (float tables
        # often do not) and compress the others, in any order.
        lut = samples()["lut 33"]
        rng = random.Random(7)
        noisy = rng.randbytes(1000) + bytes(40000) + rng.randbytes(65536) + lut[:70000]
        layouts = {
            "stored then compressed": [("s", 1000), ("c", 0)],
            "compressed then stored": [("c", 41000), ("s", 0)],
            "alternating": [("s", 1000), ("c", 40000), ("s", 65536), ("c", 0)],
            "compressed stored compressed": [("c", 65536), ("s", 65536), ("c", 0)],
        }
        for name, blocks in layouts.items():
            for linked in (False, True):
                label = f"{name} linked={linked}"
                frame = lz4_mixed_frame(noisy, blocks, linked)
                self.assertEqual(lz4_frame_decode(frame), noisy, label)
                self.assertEqual(run("decompress", "lz4", data=frame).stdout, noisy, label)
                self.assertEqual(int(run("framesize", data=frame).stdout), len(noisy), label)
                self.assertEqual(run("decodeto", "1", str(len(noisy)), data=frame).stdout, noisy, label)
                short = run("decodeto", "1", str(len(noisy) - 1), data=frame, check=False)
                self.assertEqual(short.returncode, 1, label)
        # A LUT payload in such a frame decodes as the table it holds.
        frame = lz4_mixed_frame(lut, [("s", 65536), ("c", 65536), ("s", 0)], linked=True)
        self.assertEqual(run("decodeto", "1", str(len(lut)), data=frame).stdout, lut)
        # An unknown block kind after a good block still fails the frame.
        bad = lz4_mixed_frame(noisy[:2000], [("s", 1000), ("c", 0)])
        bad = bad[:1008] + b"bv4?" + bad[1012:]
        self.assertEqual(run("decompress", "lz4", data=bad, check=False).returncode, 1)

    def test_concatenated_frames_and_streams_decode_whole(self):
        # Standard LZ4 and xz readers read every frame or stream of their input;
        # a payload written in pieces must not lose all but its first.
        lut = samples()["lut 33"]
        rng = random.Random(11)
        noisy = rng.randbytes(3000) + lut[:100000]
        for name, data in {"lut 33": lut, "noisy": noisy}.items():
            cut = len(data) // 2 + 5  # not on a block or entry boundary
            halves = (data[:cut], data[cut:])
            frames = {
                "python frames": b"".join(lz4_frame_encode(h) for h in halves),
                "stored then compressed": lz4_frame_encode(halves[0], stored=True) + lz4_frame_encode(halves[1]),
                "lz4 tool frames": b"".join(lz4_tool_frame(h) for h in halves),
                "three frames, one empty": lz4_frame_encode(halves[0]) + b"bv4$" + lz4_frame_encode(halves[1]),
            }
            for label, frame in frames.items():
                label = f"{name}: {label}"
                self.assertEqual(run("decompress", "lz4", data=frame).stdout, data, label)
                self.assertEqual(int(run("framesize", data=frame).stdout), len(data), label)
                self.assertEqual(run("decodeto", "1", str(len(data)), data=frame).stdout, data, label)
                short = run("decodeto", "1", str(len(data) - 1), data=frame, check=False)
                self.assertEqual(short.returncode, 1, label)
            # Other bytes after the last frame are still ignored; a damaged second frame fails.
            frame = frames["python frames"]
            self.assertEqual(run("decompress", "lz4", data=frame + b"tail").stdout, data, name)
            self.assertEqual(run("decompress", "lz4", data=frame[:-10] + b"bv4$", check=False).returncode, 1)
            self.assertEqual(int(run("framesize", data=frame[:-4]).stdout), 0, name)

            streams = {
                "xz tool streams": b"".join(xz_tool(h) for h in halves),
                "xz tool and python with padding": xz_tool(halves[0], "-9e", "-C", "crc32") + bytes(8)
                + lzma.compress(halves[1], format=lzma.FORMAT_XZ),
            }
            for label, stream in streams.items():
                label = f"{name}: {label}"
                self.assertEqual(run("decompress", "xz", data=stream).stdout, data, label)
                self.assertEqual(run("decodeto", "2", str(len(data)), data=stream).stdout, data, label)
                short = run("decodeto", "2", str(len(data) - 1), data=stream, check=False)
                self.assertEqual(short.returncode, 1, label)
            stream = streams["xz tool streams"]
            self.assertEqual(run("decompress", "xz", data=stream + b"tail").stdout, data, name)
            self.assertEqual(run("decompress", "xz", data=stream[:-3], check=False).returncode, 1, name)

    def test_concatenated_pieces_stay_within_the_limit(self):
        # 60 MiB twice passes 100 MiB only together.
        piece = lzma.compress(bytes(60 * MIB), format=lzma.FORMAT_XZ)
        self.assertEqual(len(run("decompress", "xz", data=piece).stdout), 60 * MIB)
        self.assertEqual(run("decompress", "xz", data=piece + piece, check=False).returncode, 1)
        frame = lz4_frame_encode(bytes(60 * MIB))
        self.assertEqual(run("decompress", "lz4", data=frame + frame, check=False).returncode, 1)
        self.assertEqual(int(run("framesize", data=frame + frame).stdout), 120 * MIB)

    def test_scrambler_round_trips(self):
        data = bytes(range(256)) * 3
        scrambled = run("scramble", "check", data=data).stdout
        self.assertEqual(len(scrambled), len(data))
        self.assertNotEqual(scrambled, data)
        self.assertEqual(run("scramble", "doubleCheck", data=scrambled).stdout, data)


def expected_base64(data):
    """Our line rule on top of Python's base64."""
    text = base64.b64encode(data).decode()
    full = len(data) // 57
    lines = [text[i * 76:(i + 1) * 76] for i in range(full)]
    rest = text[full * 76:]
    body = "".join(line + "\n" for line in lines) + rest
    return body + ("\n" if len(data) % 3 == 0 else "")


class Base64Test(unittest.TestCase):
    def test_matches_python_base64(self):
        rng = random.Random(3)
        lengths = list(range(0, 200)) + [342, 343, 344, 1000, 57 * 40, 57 * 40 + 1, 65536]
        for n in lengths:
            data = rng.randbytes(n)
            text = run("base64encode", data=data).stdout.decode()
            self.assertEqual(text, expected_base64(data), n)
            self.assertEqual(base64.b64decode(text.replace("\n", "")), data, n)
            self.assertEqual(run("base64decode", data=base64.encodebytes(data)).stdout, data, n)
            self.assertEqual(run("base64decode", data=base64.b64encode(data)).stdout, data, n)


class UuidTest(unittest.TestCase):
    def test_parses_as_version_4(self):
        lines = run("uuid", "200").stdout.decode().split()
        self.assertEqual(len(set(lines)), 200)
        for text in lines:
            parsed = uuid.UUID(text)
            self.assertEqual(parsed.version, 4, text)
            self.assertEqual(parsed.variant, uuid.RFC_4122, text)
            self.assertEqual(str(parsed).upper(), text)


if __name__ == "__main__":
    unittest.main()
