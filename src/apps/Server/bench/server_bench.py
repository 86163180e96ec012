#!/usr/bin/env python3
"""End-to-end speed of the match server on loopback: the latency of one match
job for a 1920x1080 frame, and match jobs per minute with 4 clients.

    VXAI_BIN_DIR=build/bin VXAI_BUILD_RESOURCE_DIR=build/share/vexmere \\
      VXAI_SOURCE_DIR=. /usr/bin/python3 src/apps/Server/bench/server_bench.py [--runs 5] [--seconds 30] [--flags 3]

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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--flags", type=int, default=3, help="1 cdl, 2 +graded frame, 4 style frame, 8 crop, 16 LUT")
    args = ap.parse_args()

    samples = tj.record_samples()
    server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
    try:
        with server.client() as c:
            idt = next(u for u, n in c.server_state["idts"].items() if n == "REC709 IDT")
            odt = next(u for u, n in c.server_state["odts"].items() if n == "REC709")
        ref = dict(samples["X01Ref"], fullHDImageData=tj.png_base64(1920, 1080), idt=idt, odt=odt)
        frame = vp.encode_bytes(tj.gradient_pixels(1920, 1080))

        def request(job_id):
            return {"clientId": "bench", "jobId": job_id, "flags": args.flags, "matchModel": None,
                    "reference": {"cmblend": 1.0, "cmparams": samples["CMParams"], "style": ref},
                    "target": {"data": frame, "width": 1920, "height": 1080,
                               "grading": {"cdl": None, "cmparam": None, "idt": idt, "odt": odt}}}

        def run(c, job_id):
            c.send(vp.VX_PERFORM_MATCH, request(job_id))
            while True:
                msg_id, _ = c.recv()
                if msg_id != vp.SV_SEND_JOB_STATUS:
                    return msg_id

        with server.client() as c:
            run(c, "warm-up")
            times = []
            for i in range(args.runs):
                t0 = time.perf_counter()
                answer = run(c, "lat-%d" % i)
                times.append(time.perf_counter() - t0)
                if answer != vp.SV_MATCH_PERFORMED:
                    print("job failed (message %d)" % answer)
        print("latency 1920x1080 match, flags %d: median %.0f ms, min %.0f ms, max %.0f ms (%d runs)"
              % (args.flags, statistics.median(times) * 1e3, min(times) * 1e3, max(times) * 1e3, args.runs))

        done = []
        stop_at = time.time() + args.seconds

        def worker(n):
            with server.client(machine="bench-%d" % n) as c:
                i = 0
                while time.time() < stop_at:
                    if run(c, "tp-%d-%d" % (n, i)) == vp.SV_MATCH_PERFORMED:
                        done.append(1)
                    i += 1

        t0 = time.time()
        threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.time() - t0
        print("throughput, 4 clients: %.1f jobs/min (%d jobs in %.1f s)" % (len(done) * 60 / elapsed, len(done), elapsed))
    finally:
        server.stop()
        server.close()


if __name__ == "__main__":
    main()
