#!/usr/bin/python3
"""Stands in for the Resolve link program: records its argument list as JSON
in $VXAI_QUAYLINE_RECORD and answers as $VXAI_QUAYLINE_MODE says.

Fetch ("-m fetch -t DIR"): ok (copies $VXAI_QUAYLINE_VXX into DIR and names
it), silent (prints nothing), message (a failure message), nopath (success
without "JSON path"), badfile (names a file holding invalid JSON), missing
(names a file that does not exist), sleep (sleeps, then answers ok).
Push ("-m push ... -t DIR -c FILE"): ok ({"Status": "TRUE"}), fail
({"Status": "false"}), message (a failure message), silent, garbage, sleep
(sleeps, then answers ok); the push file must exist and hold JSON, else the
answer is a failure message. With $VXAI_QUAYLINE_PUSHCOPY set, the push file
is copied there."""
import json
import os
import shutil
import sys
import time

args = sys.argv[1:]
with open(os.environ["VXAI_QUAYLINE_RECORD"], "a", encoding="utf-8") as f:
    f.write(json.dumps(args) + "\n")
mode = os.environ.get("VXAI_QUAYLINE_MODE", "ok")


def value(flag):
    return args[args.index(flag) + 1] if flag in args else None


def say(obj):
    sys.stdout.write(json.dumps(obj))


if mode == "silent":
    sys.exit(0)
if value("-m") == "fetch":
    folder = value("-t")
    if mode == "sleep":
        time.sleep(float(os.environ.get("VXAI_QUAYLINE_SLEEP", "30")))
        mode = "ok"
    if mode == "message":
        say({"Message": "Resolve is not running."})
    elif mode == "nopath":
        say({"Message": "Timeline fetch was successful."})
    elif mode == "badfile":
        path = os.path.join(folder, "bad.json")
        with open(path, "w") as f:
            f.write("{not json")
        say({"Message": "TIMELINE FETCH WAS SUCCESSFUL.", "JSON path": path})
    elif mode == "missing":
        say({"Message": "Timeline fetch was successful.", "JSON path": os.path.join(folder, "nothing.json")})
    else:
        path = os.path.join(folder, "timeline.json")
        shutil.copyfile(os.environ["VXAI_QUAYLINE_VXX"], path)
        say({"Message": "Timeline fetch was successful.", "JSON path": path})
elif value("-m") == "push":
    push = os.path.join(value("-t") or "", value("-c") or "")
    try:
        with open(push, encoding="utf-8") as f:
            json.load(f)
    except (OSError, ValueError) as e:
        say({"Status": "false", "Message": f"push file unusable: {e}"})
        sys.exit(0)
    if os.environ.get("VXAI_QUAYLINE_PUSHCOPY"):
        shutil.copyfile(push, os.environ["VXAI_QUAYLINE_PUSHCOPY"])
    if mode == "sleep":
        time.sleep(float(os.environ.get("VXAI_QUAYLINE_SLEEP", "30")))
        mode = "ok"
    if mode == "fail":
        say({"Status": "false"})
    elif mode == "message":
        say({"Status": "false", "Message": "No timeline open."})
    elif mode == "garbage":
        sys.stdout.write("Traceback: oops")
    else:
        say({"Status": "TRUE"})
