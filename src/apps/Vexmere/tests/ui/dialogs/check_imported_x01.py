#!/usr/bin/env python3
"""Checks an imported transform document against the .cube it came from.

usage: check_imported_x01.py DOC.x01 CUBE INTENT NAME NOTE
Reads the document with Python's XML parser, inflates its XLK3 payload with
zlib (raw deflate) and compares the float triples with the cube's lines.
Prints "ok" or the first difference; exit status 0 only for "ok".
"""
import base64
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def cube_values(path):
    values = []
    for line in open(path):
        parts = line.split()
        if len(parts) == 3:
            try:
                values.extend(float(p) for p in parts)
            except ValueError:
                pass
    return values


def main():
    doc, cube, intent, name, note = sys.argv[1:6]
    root = ET.parse(doc).getroot()
    for tag, want in (("INTENT", intent), ("NAME", name), ("NOTE", note)):
        found = root.find(".//" + tag)
        text = (found.text or "").strip() if found is not None else None
        if text != want:
            print(f"{tag} is {text!r}, expected {want!r}")
            return 1
    lut = root.find(".//XLK3/XL_LD")
    if lut is None:
        print("no XLK3 payload")
        return 1
    payload = base64.b64decode("".join((lut.text or "").split()))
    data = zlib.decompress(payload, -15)
    got = struct.unpack("<%df" % (len(data) // 4), data)
    want = cube_values(cube)
    if len(got) != len(want):
        print(f"{len(got)} floats in the payload, {len(want)} in the cube")
        return 1
    worst = max(abs(a - b) for a, b in zip(got, want))
    if worst > 1e-6:
        print(f"payload differs from the cube by {worst}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
