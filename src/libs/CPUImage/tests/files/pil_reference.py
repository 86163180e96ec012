"""Independent reference for image files: Pillow (and OpenCV for 16-bit RGB,
which Pillow cannot hold) read and write the files the C++ side checks.

  pil_reference.py read  FILE RAW W H CHANNELS BITS   -> prints "match" or the first difference
  pil_reference.py write FILE RAW W H CHANNELS BITS   -> writes FILE (format from its extension)
  pil_reference.py jpegq FILE QUALITY                 -> prints "match" when FILE's quantisation
                                                         tables are those Pillow writes at QUALITY
  pil_reference.py hugepng FILE W H                   -> a PNG whose header claims W x H
  pil_reference.py bmp16 FILE RAW W H                 -> a 16 bits-per-pixel (5-5-5) BMP of noise, and
                                                         Pillow's 8-bit RGB decoding of it in RAW
"""
import io
import struct
import sys
import zlib

import numpy as np
from PIL import Image


def expected_array(raw_path, w, h, channels, bits):
    dtype = np.dtype("<u2") if bits == 16 else np.uint8
    data = np.fromfile(raw_path, dtype=dtype)
    return data.reshape((h, w, channels)) if channels > 1 else data.reshape((h, w))


def read_array(path, channels, bits):
    if bits == 16 and channels > 1:
        import cv2
        img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        if img is None:
            raise SystemExit("OpenCV cannot read " + path)
        order = [2, 1, 0, 3][:channels]  # OpenCV holds BGR(A)
        return img[:, :, order]
    im = Image.open(path)
    im.load()
    if bits == 16:
        return np.asarray(im, dtype=np.uint32).astype(np.uint16)
    mode = {1: "L", 3: "RGB", 4: "RGBA"}[channels]
    if im.mode == "P":
        im = im.convert(mode)
    if im.mode != mode:
        raise SystemExit("unexpected mode %s" % im.mode)
    return np.asarray(im)


def write_array(path, arr, channels, bits):
    if bits == 16 and channels > 1:
        import cv2
        order = [2, 1, 0, 3][:channels]
        if not cv2.imwrite(path, np.ascontiguousarray(arr[:, :, order])):
            raise SystemExit("OpenCV cannot write " + path)
        return
    if bits == 16:
        im = Image.frombytes("I;16", (arr.shape[1], arr.shape[0]), arr.astype("<u2").tobytes())
    else:
        im = Image.fromarray(arr, {1: "L", 3: "RGB", 4: "RGBA"}[channels])
    im.save(path)


def main():
    cmd = sys.argv[1]
    if cmd in ("read", "write"):
        path, raw = sys.argv[2], sys.argv[3]
        w, h, channels, bits = (int(v) for v in sys.argv[4:8])
        expected = expected_array(raw, w, h, channels, bits)
        if cmd == "write":
            write_array(path, expected, channels, bits)
            print("written")
            return
        got = read_array(path, channels, bits)
        if got.shape != expected.shape:
            print("shape", got.shape, "expected", expected.shape)
        elif not np.array_equal(got, expected):
            idx = np.argwhere(got != expected)[0]
            print("differ at", tuple(idx), "got", got[tuple(idx)], "expected", expected[tuple(idx)])
        else:
            print("match")
    elif cmd == "jpegq":
        path, quality = sys.argv[2], int(sys.argv[3])
        im = Image.open(path)
        ours = im.quantization
        buf = io.BytesIO()
        im.convert("RGB").save(buf, "JPEG", quality=quality)
        ref = Image.open(io.BytesIO(buf.getvalue())).quantization
        print("match" if {k: list(v) for k, v in ours.items()} == {k: list(v) for k, v in ref.items()}
              else "differ %s vs %s" % (list(ours[0])[:4], list(ref[0])[:4]))
    elif cmd == "hugepng":
        path, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
        idat = zlib.compress(b"\0" * 64)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
        print("written")
    elif cmd == "bmp16":
        path, raw, w, h = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
        px = np.random.default_rng(w * h).integers(0, 32768, size=(h, w), dtype=np.uint16)
        row_bytes = (w * 2 + 3) // 4 * 4
        rows = b"".join(px[y].astype("<u2").tobytes().ljust(row_bytes, b"\0") for y in range(h - 1, -1, -1))
        info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 16, 0, len(rows), 2835, 2835, 0, 0)
        head = b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54)
        with open(path, "wb") as f:
            f.write(head + info + rows)
        np.asarray(Image.open(path).convert("RGB")).tofile(raw)
        print("written")


if __name__ == "__main__":
    main()
