"""The environment that points every folder of the system (HOME, the XDG
folders, the shared folder) into one private test folder, and what the test
command's environment says of the build under test (its sanitisers)."""

import json
import os

FOLDER_VARIABLES = {
    "HOME": "home",
    "XDG_DATA_HOME": "data",
    "XDG_CONFIG_HOME": "config",
    "XDG_CACHE_HOME": "cache",
    "VXAI_SHARED_DIR": "shared",
}


# The test command's settings of each sanitiser, which it gives only the
# runs of a sanitised build.
SANITISER_SETTINGS = {"address": "ASAN_OPTIONS", "thread": "TSAN_OPTIONS"}


def sanitised(*kinds, env=None):
    """Whether this run's programs are built with one of the sanitisers
    `kinds` ("address", "thread"; any when none is named): the test command
    sets their settings in the environment (`env`, else this process's)."""
    env = os.environ if env is None else env
    return any(SANITISER_SETTINGS[k] in env for k in kinds or SANITISER_SETTINGS)


def under_address_sanitizer(pid):
    """True when the process `pid` runs with AddressSanitizer, whose quarantine
    keeps freed blocks mapped (256 MiB by default), so that its resident size
    says nothing about leaks; LeakSanitizer checks those at exit instead."""
    with open("/proc/%d/maps" % pid) as f:
        return "libasan" in f.read()


def relax_string_checks(env):
    """Turns AddressSanitizer's strict string checks off in `env` (a sanitised
    run's): libxkbcommon-x11, under Qt's X connection, hands strndup keymap
    names that are not NUL-terminated within their length."""
    if sanitised("address", env=env):
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")


_emptied = set()


def output_dir(root):
    """Where a test keeps its screenshots for a reviewer: $VXAI_UI_SCREENSHOT_DIR
    when set, else the test's output folder ($VXAI_TEST_OUTPUT_DIR, which CTest
    sets), else root/shots; made when missing. The test's output folder is
    emptied at its first use in a process, so that nothing of an earlier run
    (a saved project, a movie) is taken for this run's."""
    import shutil
    out = os.environ.get("VXAI_UI_SCREENSHOT_DIR")
    if not out:
        out = os.environ.get("VXAI_TEST_OUTPUT_DIR")
        if out and out not in _emptied:
            shutil.rmtree(out, ignore_errors=True)
            _emptied.add(out)
    out = out or os.path.join(root, "shots")
    os.makedirs(out, exist_ok=True)
    return out


def private_env(root):
    """A copy of this process's environment with every folder below `root`
    (created) and SPDLOG_LEVEL removed."""
    env = dict(os.environ)
    for name, sub in FOLDER_VARIABLES.items():
        env[name] = os.path.join(root, sub)
        os.makedirs(env[name], exist_ok=True)
    env.pop("SPDLOG_LEVEL", None)
    return env


def display_env(root, prefs):
    """private_env for the desktop application on an X display the test
    provides: a private runtime and temporary folder, no platform, display or
    headless settings taken from outside, string checks of AddressSanitizer
    relaxed (relax_string_checks), the built-in look
    library installed, and the preferences `prefs` written."""
    import json
    import subprocess
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = private_env(root)
    env["XDG_RUNTIME_DIR"] = runtime
    env["TMPDIR"] = os.path.join(root, "tmp")
    os.makedirs(env["TMPDIR"])
    for name in ("QT_QPA_PLATFORM", "VXAI_HEADLESS_ASSERT_AFTER_MS", "VXAI_HEADLESS_QUIT_AFTER_MS", "DISPLAY",
                 "WAYLAND_DISPLAY"):
        env.pop(name, None)
    relax_string_checks(env)
    subprocess.run([os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-looklib"), "install",
                    os.path.join(os.environ.get("VXAI_BUILD_RESOURCE_DIR", ""), "Vexmere_X01s")],
                   env=env, check=True, stdout=subprocess.DEVNULL, timeout=120)
    config = os.path.join(env["XDG_DATA_HOME"], "VexmereAi")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "vexmere_3_0.pref"), "w", encoding="utf-8") as f:
        json.dump(prefs, f)
    return env


def window_folders(prefix, geometry, mode=None):
    """The folders of one run of the desktop application's window: a
    temporary folder named from `prefix`, display_env over it with the main
    window at `geometry` (not maximised), and the output folder (output_dir).
    A test that drives the program in several modes ("--drive-open") passes
    the mode: each mode's screenshots and log go to a folder of their own in
    the output folder, named after the mode's last word.
    Returns (the tempfile.TemporaryDirectory, the environment, the output folder)."""
    import tempfile
    tmp = tempfile.TemporaryDirectory(prefix=prefix)
    env = display_env(tmp.name, {"lastGeometry": geometry, "showMaximized": False})
    out = output_dir(tmp.name)
    if mode:
        out = os.path.join(out, mode.split("-")[-1])
        os.makedirs(out, exist_ok=True)
    return tmp, env, out


def read_json(path):
    """The JSON document at `path`, or None while it is missing or half written."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def json_records(doc):
    """Every object (dict) of a JSON document, depth first."""
    stack = [doc]
    while stack:
        v = stack.pop()
        if isinstance(v, dict):
            yield v
            stack.extend(reversed(list(v.values())))
        elif isinstance(v, list):
            stack.extend(reversed(v))
