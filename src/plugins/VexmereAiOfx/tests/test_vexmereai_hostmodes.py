"""The VexmereAi effect in both kinds of host the test host plays: the strict
one, and the sparse one that keeps only what was set (no defaults, no
plug-in file path, 16-bit pictures handed over as floats with rows
top-down). In both, pictures of several grades, one with the "REC 709 |
Gamma 2.4" display output, match a model computed here (the grade's formula
and the archive's display table sampled tetrahedrally), and a
display transform whose table cannot be read fails the render with a message
on the effect instead of delivering the log picture, and a LUT export that
cannot be made is told to the host's user. A host that ends the process
without unloading the effect leaves it nothing half-read."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BIN, BUNDLE, BUILT, GRADE, HostCase, picture, reference  # noqa: E402

ARCHIVE_TOOL = BIN / "vxai-ofxarchive"
kOfxStatFailed = 1
REC709 = "REC 709 | Gamma 2.4"
STEP = 1.0 / 65535.0

# Grades of the working space; the last one also leaves through the display table.
GRADES = [
    ("neutral", {}),
    ("grade", GRADE),
    ("darker", {"gain": 0.8, "liftR": 0.02, "gammaG": 0.85, "temperature": -600.0, "C": 0.9,
                "PushPullLight": 1.1, "matchSaturation": -0.3}),
]


def read_cube(path):
    """The table of a .cube file: its size and its rows (red fastest)."""
    size, rows = 0, []
    for line in pathlib.Path(path).read_text().splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0].upper() == "LUT_3D_SIZE":
            size = int(words[1])
        elif words[0][0] in "+-.0123456789" and len(words) == 3:
            rows.append([float(w) for w in words])
    assert size > 1 and len(rows) == size ** 3, (size, len(rows))
    return size, rows


def tetrahedral(table, rgb):
    """The table at rgb (clamped to 0..1): the cell's corners from the lower
    one, stepping along the axes by falling fraction."""
    n, rows = table
    x = [min(max(v, 0.0), 1.0) * (n - 1) for v in rgb[:3]]
    low = [min(int(v), n - 1) for v in x]
    high = [min(i + 1, n - 1) for i in low]
    f = [v - i for v, i in zip(x, low)]
    order = sorted(range(3), key=lambda a: -f[a])
    at = lambda c: rows[c[0] + n * c[1] + n * n * c[2]]  # noqa: E731
    corner = list(low)
    value = [(1.0 - f[order[0]]) * v for v in at(corner)]
    for k in range(3):
        corner[order[k]] = high[order[k]]
        weight = f[order[k]] - (f[order[k + 1]] if k < 2 else 0.0)
        value = [a + weight * b for a, b in zip(value, at(corner))]
    return value


def to_steps(values):
    return [round(min(max(v, 0.0), 1.0) * 65535.0) / 65535.0 for v in values]


def worst(got, want):
    return max(abs(a - b) for g, w in zip(got, want) for a, b in zip(g[:3], w[:3]))


@unittest.skipUnless(BUILT and ARCHIVE_TOOL.exists(), "the host, the bundle or the archive tool is not built")
class HostModesTest(HostCase):
    def display_table(self):
        folder = self.root / "archive"
        archive = BUNDLE / "Contents" / "Resources" / "data.bin"
        subprocess.run([str(ARCHIVE_TOOL), "extract", str(archive), str(folder)], check=True, capture_output=True,
                       timeout=120)
        return read_cube(folder / "OutputLUTs" / "REC709-ODT-65.cube")

    def render_all(self, mode, source, output_choice, bundle=BUNDLE, then=()):
        """One render per grade (each from a fresh instance), then the last one
        again with the display output, then the steps `then`; the host's answer."""
        steps = []
        for name, grade in GRADES:
            steps += [{"op": "create", "instance": name}]
            steps += [{"op": "set", "instance": name, "param": k, "value": v} for k, v in grade.items()]
            steps += [{"op": "render", "instance": name, "input": source}]
        last = GRADES[-1][0]
        steps += [{"op": "get", "instance": last, "param": "outputProfile", "props": "outputProfile"},
                  {"op": "set", "instance": last, "param": "outputProfile", "value": output_choice},
                  {"op": "render", "instance": last, "input": source}] + list(then)
        script = self.root / ("script%s.json" % mode.replace("-", "_"))
        script.write_text(json.dumps({"steps": steps}))
        options = [mode] if mode else []
        result = subprocess.run([str(self.host()), *options, "run", str(bundle), str(script)], env=self.env,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        for step in out["steps"]:
            self.assertNotIn("error", step, step)
        return out

    def host(self):
        return BIN / "vxai-ofxhost"

    def test_grades_and_display_output_in_both_hosts(self):
        table = self.display_table()
        source = picture(32, 6, 11)
        for mode in ("", "--sparse"):
            with self.subTest(host=mode or "strict"):
                figures = self.check_renders(mode, source, table)
                sys.stderr.write("%s host, max error against the model: %s\n" % (mode or "strict", figures))

    def check_renders(self, mode, source, table):
        sparse = mode == "--sparse"
        seen = [to_steps(p) for p in source["pixels"]] if sparse else source["pixels"]
        out = self.render_all(mode, source, 20)
        self.assertEqual(out["load"], 0)
        renders = [s for s in out["steps"] if s["op"] == "render"]
        options = [s for s in out["steps"] if s["op"] == "get"][0]["values"]["props"]["OfxParamPropChoiceOption"]
        self.assertEqual(options[20], REC709, "choice 20 is the display output this test models")
        figures = {}
        for (name, grade), r in zip(GRADES, renders):
            self.assertEqual(r["status"], 0, name)
            want = [reference(p, grade) for p in seen]
            if sparse:
                want = [to_steps(w) for w in want]
            figures[name] = worst(r["pixels"], want)
            for g, p in zip(r["pixels"], seen):
                self.assertAlmostEqual(g[3], p[3], delta=1e-7)
        display = renders[-1]
        self.assertEqual(display["status"], 0)
        want = [tetrahedral(table, reference(p, GRADES[-1][1])) for p in seen]
        if sparse:
            want = [to_steps(w) for w in want]
        figures["display"] = worst(display["pixels"], want)
        # The display picture is not the log one under another name.
        self.assertGreater(worst(display["pixels"], renders[-2]["pixels"]), 0.05)
        tolerance = 1e-4 + (STEP if sparse else 0.0)
        for name, error in figures.items():
            self.assertLessEqual(error, tolerance, (name, figures))
        return figures

    def test_display_table_that_cannot_be_read_fails_the_render(self):
        # A copy of the bundle whose archive is unreadable: the sparse host
        # names no path, so the plug-in finds this copy from its own binary.
        copy = self.root / "Broken" / BUNDLE.name
        shutil.copytree(BUNDLE, copy, symlinks=True)
        (copy / "Contents" / "Resources" / "data.bin").write_bytes(b"not an archive")
        source = picture(8, 2, 5)
        for mode in ("", "--sparse"):
            with self.subTest(host=mode or "strict"):
                # A LUT export whose grade needs a table of the archive: the user is told.
                export = [{"op": "set", "instance": GRADES[-1][0], "param": "gamutRAdjust", "value": True},
                          {"op": "press", "instance": GRADES[-1][0], "param": "export33LUTButton"}]
                out = self.render_all(mode, source, 20, bundle=copy, then=export)
                renders = [s for s in out["steps"] if s["op"] == "render"]
                # The log-output renders need no table; the display one fails, its output untouched.
                self.assertEqual([r["status"] for r in renders[:-1]], [0] * len(GRADES))
                self.assertEqual(renders[-1]["status"], kOfxStatFailed)
                self.assertEqual(set(map(tuple, renders[-1]["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
                persistent = [m for m in out["messages"] if m.get("persistent")]
                self.assertEqual(len(persistent), 1, out["messages"])
                self.assertEqual(persistent[0]["type"], "OfxMessageError")
                self.assertIn("output transform", persistent[0]["text"])
                self.assertIn("REC709-ODT-65", persistent[0]["text"])
                told = [m for m in out["messages"] if m.get("id") == "exportLUT"]
                self.assertEqual([(m["type"], m["text"]) for m in told],
                                 [("OfxMessageError", "Export LUT failed: a LUT of the grade could not be loaded; "
                                                      "nothing was written.")])
                logs = list((pathlib.Path(self.env["VXAI_SHARED_DIR"]) / "Logs").glob("*.log"))
                text = "".join(p.read_text(errors="replace") for p in logs)
                if mode:
                    self.assertIn("Bundle: %s (found from the plug-in binary" % copy, text)

    def test_a_host_that_exits_without_unloading_leaves_the_tables_whole(self):
        # The sparse host ends as MLT's melt does, without the unload action:
        # a process that ends at once after creating an instance must not end
        # while the display tables made ready in the background are still read.
        script = self.root / "create.json"
        script.write_text(json.dumps({"steps": [{"op": "create", "instance": "a"}]}))
        for run in range(6):
            with self.subTest(run=run):
                shared = pathlib.Path(self.env["VXAI_SHARED_DIR"])
                shutil.rmtree(shared / "Logs", ignore_errors=True)
                result = subprocess.run([str(self.host()), "--sparse", "run", str(BUNDLE), str(script)],
                                        env=self.env, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("unload", json.loads(result.stdout))
                self.assertEqual(result.stderr, "")
                text = "".join(p.read_text(errors="replace") for p in (shared / "Logs").glob("*.log"))
                self.assertIn("Logging started", text)
                self.assertEqual([line for line in text.splitlines() if "[error]" in line], [])


if __name__ == "__main__":
    unittest.main()
