"""vxai-info resolves the system's folders from the environment, as every program does."""
import json
import os
import pathlib
import subprocess
import tempfile
import unittest

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")) / "vxai-info"


def run_info(env_overrides, *args):
    env = {k: v for k, v in os.environ.items()
           if k not in ("VXAI_SHARED_DIR", "VXAI_RESOURCE_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                        "XDG_CONFIG_HOME")}
    env.update(env_overrides)
    result = subprocess.run([str(BIN), *args], env=env, capture_output=True, text=True, timeout=60)
    listing = {}
    for line in result.stdout.splitlines():
        key, sep, value = line.partition(": ")
        if sep:
            listing[key] = value
    return result, listing


@unittest.skipUnless(BIN.exists(), "vxai-info is not built")
class VxaiInfoTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_info_")
        self.root = pathlib.Path(self._tmp.name)
        self.home = self.root / "home"
        self.home.mkdir()

    def tearDown(self):
        self._tmp.cleanup()

    def test_every_folder_follows_its_variable(self):
        env = {
            "HOME": str(self.home),
            "VXAI_SHARED_DIR": str(self.root / "shared"),
            "XDG_DATA_HOME": str(self.root / "data"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "VXAI_RESOURCE_DIR": "~/resources",
        }
        result, listing = run_info(env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(listing, {
            "shared folder": str(self.root / "shared"),
            "look folder": str(self.root / "shared" / "vxai-shared" / "Vexmere_X01s"),
            "logs": str(self.root / "shared" / "Logs"),
            "user data": str(self.root / "data" / "VexmereAi"),
            "caches": str(self.root / "cache"),
            "config": str(self.root / "config"),
            "resource folder": str(self.home / "resources"),
        })
        for made in ("shared/Logs", "shared/vxai-shared", "data/VexmereAi"):
            self.assertTrue((self.root / made).is_dir(), made)
        self.assertFalse((self.root / "cache").exists(), "platform folders are not created")

    def test_defaults_lie_below_home_and_resources_beside_bin(self):
        result, listing = run_info({"HOME": str(self.home)})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(listing["shared folder"], str(self.home / ".local/share/VexmereAi"))
        self.assertEqual(listing["user data"], str(self.home / ".local/share/VexmereAi"))
        self.assertEqual(listing["caches"], str(self.home / ".cache"))
        self.assertEqual(listing["config"], str(self.home / ".config"))
        expected = pathlib.Path(os.environ.get("VXAI_BUILD_RESOURCE_DIR", BIN.parent.parent / "share/vexmere"))
        self.assertEqual(pathlib.Path(listing["resource folder"]).resolve(), expected.resolve())

    def test_install_tree_lookup_of_a_program_path(self):
        (self.root / "opt/bin").mkdir(parents=True)
        (self.root / "opt/share/vexmere").mkdir(parents=True)
        env = {"HOME": str(self.home), "VXAI_SHARED_DIR": str(self.root / "shared")}
        _, listing = run_info(env, str(self.root / "opt/bin/vxaiserver"))
        self.assertEqual(listing["install resources"], str(self.root / "opt/share/vexmere"))
        result, listing = run_info(env, str(self.root / "nowhere/bin/vxaiserver"))
        self.assertEqual(listing["install resources"], "(none)")
        self.assertIn("Can't find \"Resources\" directory", result.stderr)

    def test_an_unusable_shared_folder_fails_cleanly(self):
        blocker = self.root / "file"
        blocker.write_text("x")
        result, _ = run_info({"HOME": str(self.home), "VXAI_SHARED_DIR": str(blocker / "shared")})
        self.assertEqual(result.returncode, 1)
        self.assertIn("Can't resolve the system's folders", result.stderr)

    def test_the_plug_in_version_is_the_one_the_plug_in_shows(self):
        # The OpenFX plug-in keeps its own copy of its number; the host sees it in the effect's label.
        bundle = BIN.parent.parent / "OFX" / "Plugins" / "VexmereAiOfx.ofx.bundle"
        if not bundle.exists():
            self.skipTest("the OpenFX plug-in is not built")
        result, _ = run_info({"HOME": str(self.home), "VXAI_SHARED_DIR": str(self.root / "shared")})
        versions = [line for line in result.stdout.splitlines() if line.startswith("OpenFX plug-in ")]
        self.assertEqual(len(versions), 1, result.stdout)
        env = dict(os.environ, HOME=str(self.home), VXAI_SHARED_DIR=str(self.root / "shared"))
        described = subprocess.run([str(BIN.parent / "vxai-ofxhost"), "describe", str(bundle)], env=env,
                                   capture_output=True, text=True, timeout=120)
        self.assertEqual(described.returncode, 0, described.stderr)
        label = json.loads(described.stdout)["effect"]["OfxPropLabel"][0]
        self.assertEqual(label, "Vexmere Ai " + versions[0].split()[-1])


if __name__ == "__main__":
    unittest.main()
