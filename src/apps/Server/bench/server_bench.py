#!/usr/bin/env python3
"""End-to-end speed of the match server on loopback, for 1920x1080 frames:
the latency of each request form (the match job's flag sets the server's tests
use, and the white balance's), split into the job's steps by the times its
progress messages arrive, and match jobs per minute with 4 clients.

    VXAI_BIN_DIR=build/bin VXAI_BUILD_RESOURCE_DIR=build/share/vexmere \\
      VXAI_SOURCE_DIR=. /usr/bin/python3 src/apps/Server/bench/server_bench.py [--runs 5] [--seconds 30]

Steps of a match (progress 0.1, 0.2, 0.35, 0.5, 0.75, 1.0, answer): "frame"
(the request read and its frame decoded, cropped), "reference" (the reference
decoded and graded), "grade" (the frame through its transforms), "model" (the
style model), "fit" (the CDL fit), "render" (the frame graded with the CDL)
and "reply" (the answer's images encoded and sent). A white balance has
"frame" (up to 0.25: decoded, graded, cropped) and then the same from "model".
A step a form leaves out is shown as "-".

The server runs in a private temporary folder tree, like the tests."""

import argparse
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402
import test_server_jobs as tj  # noqa: E402

MATCH_FORMS = (0, 1, 2, 4 | 16, 8 | 2, 31)
AWB_FORMS = (0, 2, 4 | 16)
STEPS = ("frame", "reference", "grade", "model", "fit", "render", "reply")
# The step that each progress value ends, per job kind; the answer ends "reply".
MATCH_MARKS = {0.1: "frame", 0.2: "reference", 0.35: "grade", 0.5: "model", 0.75: "fit", 1.0: "render"}
AWB_MARKS = {0.25: "frame", 0.5: "model", 0.75: "fit", 1.0: "render"}


def run_job(c, msg_id, request, marks):
    """(answer id, total seconds, seconds per step) of one job."""
    t0 = last = time.perf_counter()
    steps = {}
    c.send(msg_id, request)
    while True:
        answer, body = c.recv_json()
        now = time.perf_counter()
        if answer != vp.SV_SEND_JOB_STATUS:
            steps["reply"] = now - last
            return answer, now - t0, steps
        step = marks.get(round(float(body["progress"]), 2))
        if step:
            # a form without a CDL goes from the model straight to the end
            steps[step] = now - last
            last = now


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=30.0)
    args = ap.parse_args()

    samples = tj.record_samples()
    server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
    try:
        with server.client() as c:
            idt = next(u for u, n in c.server_state["idts"].items() if n == "REC709 IDT")
            odt = next(u for u, n in c.server_state["odts"].items() if n == "REC709")
        ref = dict(samples["X01Ref"], fullHDImageData=tj.png_base64(1920, 1080), idt=idt, odt=odt)
        frame = vp.encode_bytes(tj.gradient_pixels(1920, 1080))

        def target():
            return {"data": frame, "width": 1920, "height": 1080,
                    "grading": {"cdl": None, "cmparam": None, "idt": idt, "odt": odt}}

        def match(job_id, flags):
            return {"clientId": "bench", "jobId": job_id, "flags": flags, "matchModel": None,
                    "reference": {"cmblend": 1.0, "cmparams": samples["CMParams"], "style": ref},
                    "target": target()}

        def awb(job_id, flags):
            return {"clientId": "bench", "jobId": job_id, "flags": flags, "target": target()}

        forms = [("match", flags, vp.VX_PERFORM_MATCH, vp.SV_MATCH_PERFORMED, match, MATCH_MARKS)
                 for flags in MATCH_FORMS]
        forms += [("awb", flags, vp.VX_PERFORM_AWB, vp.SV_AWB_PERFORMED, awb, AWB_MARKS) for flags in AWB_FORMS]
        print("median ms of %d runs per form, 1920x1080" % args.runs)
        print("%-9s %6s %6s" % ("form", "total", "max") + "".join(" %9s" % s for s in STEPS))
        with server.client() as c:
            run_job(c, vp.VX_PERFORM_MATCH, match("warm-up", 31), MATCH_MARKS)
            run_job(c, vp.VX_PERFORM_AWB, awb("warm-up", 31), AWB_MARKS)
            for kind, flags, msg_id, expected, build, marks in forms:
                totals, steps = [], {s: [] for s in STEPS}
                for i in range(args.runs):
                    answer, total, parts = run_job(c, msg_id, build("%s-%d-%d" % (kind, flags, i), flags), marks)
                    if answer != expected:
                        print("%s %d: job failed (message %d)" % (kind, flags, answer))
                    totals.append(total)
                    for s, v in parts.items():
                        steps[s].append(v)
                cells = "".join(" %9s" % ("%.0f" % (statistics.median(v) * 1e3) if v else "-")
                                for v in steps.values())
                print("%-9s %6.0f %6.0f%s" % ("%s %d" % (kind, flags), statistics.median(totals) * 1e3,
                                              max(totals) * 1e3, cells))

        done = []
        stop_at = time.time() + args.seconds

        def worker(n):
            with server.client(machine="bench-%d" % n) as c:
                i = 0
                while time.time() < stop_at:
                    if run_job(c, vp.VX_PERFORM_MATCH, match("tp-%d-%d" % (n, i), 3),
                               MATCH_MARKS)[0] == vp.SV_MATCH_PERFORMED:
                        done.append(1)
                    i += 1

        if args.seconds > 0:
            t0 = time.time()
            threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            elapsed = time.time() - t0
            print("throughput, 4 clients, flags 3: %.1f jobs/min (%d jobs in %.1f s)"
                  % (len(done) * 60 / elapsed, len(done), elapsed))
    finally:
        server.stop()
        server.close()


if __name__ == "__main__":
    main()
