#!/usr/bin/env bash
# Sets a Debian 12 machine up for this project, builds it, and then either
# runs the main program ("run") or every test ("test").
#
#   scripts/setup.sh run     install, build, start the main program
#   scripts/setup.sh test    install, build, run every test through CTest
#   scripts/setup.sh build   install and build only
#
# VXAI_JOBS limits the parallel jobs (default: every core); VXAI_BUILD_DIR
# names the build folder (default "build"; the sanitised builds go beside it,
# "<folder>-tsan" and "<folder>-asan").
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}

APT_PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git curl xz-utils libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-base-dev-tools xvfb xauth xdotool imagemagick fonts-liberation2 tesseract-ocr
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev
  libopenimageio-dev openimageio-tools libopencolorio-dev opencolorio-tools
  libceres-dev libeigen3-dev libopencv-dev
  libpython3.11-dev libboost-python-dev libboost-numpy-dev
  python3 python3-numpy python3-pil python3-torch python3-opencv python3-onnx python3-lz4 python3-skimage
  libspdlog-dev libfmt-dev nlohmann-json3-dev libtinyxml2-dev libasio-dev
  libcivetweb-dev civetweb libglm-dev
  zlib1g-dev liblz4-dev liblzma-dev libzstd-dev libbz2-dev libminizip-dev
  libcurl4-openssl-dev libssl-dev libsdl2-dev libimgui-dev libstb-dev liblodepng-dev
  libraw-dev libexpected-dev libplist-dev python3-botocore
  ocl-icd-opencl-dev opencl-c-headers pocl-opencl-icd
  chromium
  trayer xdotool imagemagick fonts-dejavu-core libfreetype-dev
  locales
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Number formats must not follow the user's locale: tests run once more in a
# locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi

# node and npm for the S3 server of the cloud library tests (below); a node
# installed otherwise (nodesource) is used as it is.
if ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi

# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Parallel jobs of the builds and test runs (all cores unless VXAI_JOBS says otherwise).
jobs=${VXAI_JOBS:-$(nproc)}
build_dir=${VXAI_BUILD_DIR:-build}
# A warning fails the build (the test command is CI). Every command configures
# the build folder alike, so that "run" after "test" (or the other way round)
# builds nothing again.
werror=ON

# How long each step took, said at the end (where a shortened log still shows it).
steps=()
step_done() {  # what, the second it started
  steps+=("$1 $(( $(date +%s) - $2 )) s")
}
configure_and_build() {  # folder, then further cmake options
  local dir=$1 start status=0
  shift
  start=$(date +%s)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXAI_WERROR=$werror "$@" \
    && cmake --build "$dir" -j "$jobs" || status=$?
  step_done "build $dir" "$start"
  return $status
}

configure_and_build "$build_dir"
# The S3-compatible server the cloud library tests run on 127.0.0.1 (npm
# package s3rver), kept inside the build tree; tests skip when it is missing.
if [ ! -d "$build_dir/s3rver/node_modules/s3rver" ]; then
  npm install --no-audit --no-fund --prefix "$build_dir/s3rver" s3rver@3.7.1 \
    || echo "warning: s3rver could not be installed; the cloud library tests will skip" >&2
fi

case "$mode" in
  build) ;;
  run)
    # The built-in look library becomes the shared look folder when there is none;
    # documents already there (a user's own or edited ones) are never replaced.
    "$build_dir/bin/vxai-looklib" install "$build_dir/share/vexmere/Vexmere_X01s" \
      || echo "warning: the shared look folder could not be installed" >&2
    # The desktop application when there is a display to show it on;
    # otherwise the match server, headless, until SIGINT / SIGTERM.
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      exec "$build_dir/bin/VexmereV3"
    fi
    echo "No display: starting the match server headless"
    exec "$build_dir/bin/vxaiserver" --no-ui
    ;;
  test)
    # Every test, then the concurrency tests (folders marked TSAN) under
    # ThreadSanitizer, then every test under AddressSanitizer and
    # UndefinedBehaviorSanitizer. A failing run does not stop the next ones.
    # The tests see a data, cache and configuration folder of their own, never
    # the user's. A test that fails is run once more, and fails the run only
    # if it fails again; its first failure stays in the log. The long soak
    # (label "soak") is left out: `ctest -L soak` runs it.
    # A test must end every program it starts. The tests run under a small
    # Python process that stays their parent: it asks the kernel to make it
    # the new parent of every orphan among them (a child subreaper), so a
    # program whose starter ended is still found below it, whatever its
    # environment (one started with `env -i` too); and each run puts a marker
    # of its own into the environment of the tests (VXAI_TEST_RUN), which
    # every program they start inherits. After the run, any process below it
    # or carrying that marker is named and ended (a warning, not a failure of
    # the run). Programs started outside the run, from this checkout's build
    # folders too (a session of the desktop application with unsaved work),
    # are neither and are left alone. Ctrl-C reaches the tests as before; the
    # leftovers are ended, and the script then stops.
    run_and_sweep='
import ctypes, os, signal, subprocess, sys, time
marker = b"VXAI_TEST_RUN=" + sys.argv[1].encode()
uid, me = os.getuid(), os.getpid()
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
ours = set()  # this process and the shells that started it
pid = me
while pid > 1:
    ours.add(pid)
    with open("/proc/%d/stat" % pid) as f:
        pid = int(f.read().rsplit(")", 1)[1].split()[1])
run = subprocess.Popen(sys.argv[2:])
interrupted = []
def forward(sig, _):
    interrupted.append(sig)
    if sig != signal.SIGINT:  # the terminal gives the tests their own SIGINT
        try:
            run.send_signal(sig)
        except OSError:
            pass
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(sig, forward)
status = run.wait()
def leftovers():
    while True:  # the orphans that ended are ours to reap
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                break
        except ChildProcessError:
            break
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.stat("/proc/%s" % name).st_uid != uid:
                continue
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[0] != "Z":
                parents[int(name)] = int(fields[1])
        except OSError:
            continue
    found = {}
    for pid in parents:
        if pid in ours:
            continue
        how, up = None, parents[pid]
        while up > 1 and how is None:
            if up == me:
                how = "started by the run"
            up = parents.get(up, 0)
        try:
            if how is None:
                with open("/proc/%d/environ" % pid, "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                how = "carries the run\x27s marker"
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                words = [w.decode(errors="replace") for w in f.read().split(b"\0") if w]
        except OSError:
            continue
        found[pid] = "%s (%s)" % (" ".join(words), how)
    return found
left = leftovers()
for pid, command in sorted(left.items()):
    print("left running after the tests: %d %s" % (pid, command), file=sys.stderr)
for sig in (signal.SIGTERM, signal.SIGKILL):
    for pid in leftovers():
        try:
            os.kill(pid, sig)
        except OSError:
            pass
    deadline = time.monotonic() + 5
    while leftovers() and time.monotonic() < deadline:
        time.sleep(0.2)
if left:
    print("warning: programs were left running after the tests (named above); they were ended", file=sys.stderr)
if interrupted:
    signal.signal(interrupted[0], signal.SIG_DFL)
    os.kill(me, interrupted[0])
sys.exit(1 if status else 0)
'
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -p "$home/data" "$home/cache" "$home/config" "$home/state" "$home/shared"
    run_tests() {  # build folder, then environment settings
      local dir=$1 status=0 marker start
      shift
      start=$(date +%s)
      marker="$$-$(date +%s%N)-$RANDOM"
      env XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
        XDG_STATE_HOME="$home/state" VXAI_SHARED_DIR="$home/shared" VXAI_TEST_RUN="$marker" "$@" \
        python3 -c "$run_and_sweep" "$marker" \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:2 -LE soak \
        || status=1
      ran+=("$status:$dir")
      step_done "tests $dir" "$start"
      return $status
    }
    # Three builds must fit on one disk. Their object files are about a
    # fifth of them (the plain build: 3.9 GB, 0.7 GB of it objects; the
    # AddressSanitizer objects are some three times the plain ones): once a
    # build's tests have run, its objects go only when the disk has less
    # than VXAI_KEEP_OBJECTS_GB (20) GB free, enough for the sanitised builds
    # still to come. Kept, the next build of that folder compiles only what
    # changed; dropped, it compiles every file again (from ccache). Each
    # build says how much room it starts with.
    drop_objects() {
      [ -d "$1" ] || return 0
      local free_kb
      free_kb=$(df --output=avail -k "$1" | tail -n 1 | tr -d ' ')
      if [ "$free_kb" -lt $(( ${VXAI_KEEP_OBJECTS_GB:-20} * 1024 * 1024 )) ]; then
        echo "$(( free_kb / 1024 / 1024 )) GB free: the object files of $1 go" >&2
        find "$1" -name '*.o' -type f -delete || true
      fi
    }
    room() {
      df -h --output=avail,target "$PWD" | tail -n 1 | awk -v d="$1" '{print "free before the " d " build: " $1 " on " $2}' >&2
    }
    # The sanitised builds share the S3 test server installed in the first
    # one, and take the built-in look library it wrote (the sanitised
    # generator would compute the same documents for many minutes).
    case "$build_dir" in
      /*) first="$build_dir" ;;
      *) first="$PWD/$build_dir" ;;
    esac
    s3rver_dir="$first/s3rver"
    looklib_from=()
    [ -d "$first/share/vexmere/Vexmere_X01s" ] && looklib_from=(-DVXAI_LOOKLIB_FROM="$first/share/vexmere/Vexmere_X01s")
    # The sanitised builds compile one after the other while the tests run:
    # the ThreadSanitizer build beside the plain tests, the AddressSanitizer
    # build beside those and the ThreadSanitizer tests. They run at the
    # lowest priority, so that the tests keep the processors they ask for.
    # Each writes what it printed to build.log in its folder (the end of it
    # is shown when it fails) and, once done, its status and the seconds it
    # took to build.result there. The sanitizers' settings below serve the
    # runs and the builds alike (a sanitised build lists the tests of each
    # program it links). Whole stacks for every allocation: leaks inside
    # libraries built without frame pointers (libstdc++) then name their
    # caller, which the leak suppressions (scripts/lsan.supp) match.
    tsan_env=(TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp")
    asan_env=(ASAN_OPTIONS="detect_leaks=1 fast_unwind_on_malloc=0 strict_string_checks=1 detect_stack_use_after_return=1"
      LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0"
      UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1")
    sanitised_build() {  # folder, the name of its sanitizers' settings, then further cmake options
      local dir=$1 start status=0
      local -n settings=$2
      shift 2
      start=$(date +%s)
      mkdir -p "$dir"
      rm -f "$dir/build.result"
      room "$dir" 2>"$dir/build.log"
      nice -n 19 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXAI_WERROR=$werror "$@" \
        >>"$dir/build.log" 2>&1 \
        && nice -n 19 env "${settings[@]}" cmake --build "$dir" -j "$jobs" >>"$dir/build.log" 2>&1 || status=$?
      echo "$status $(( $(date +%s) - start ))" >"$dir/build.result"
    }
    built() {  # folder: waits for its build; fails when the build did
      local dir=$1 status seconds
      while [ ! -s "$dir/build.result" ]; do
        kill -0 "$sanitised_builds" 2>/dev/null || break
        sleep 2
      done
      read -r status seconds <"$dir/build.result" 2>/dev/null || { status=1 seconds=0; }
      steps+=("build $dir $seconds s")
      sed -n '/^free before/p' "$dir/build.log" >&2
      if [ "$status" != 0 ]; then
        echo "the $dir build failed (status $status); the end of its log ($dir/build.log):" >&2
        tail -n 200 "$dir/build.log" >&2
        return 1
      fi
    }
    rm -f "$build_dir-tsan/build.result" "$build_dir-asan/build.result"
    (
      sanitised_build "$build_dir-tsan" tsan_env -DVXAI_TSAN=ON -DVXAI_BUILD_BENCH=OFF "${looklib_from[@]}"
      sanitised_build "$build_dir-asan" asan_env -DVXAI_ASAN=ON -DVXAI_BUILD_BENCH=OFF "${looklib_from[@]}"
    ) &
    sanitised_builds=$!
    failed=()
    ran=()  # "status:folder" of each run, for the summary at the end
    sanitised_tests() {  # folder, the name of its sanitizers' settings, what they are called
      local -n settings=$2
      if built "$1"; then
        run_tests "$1" VXAI_S3RVER_DIR="$s3rver_dir" "${settings[@]}" || failed+=("$3 tests")
      else
        failed+=("$3 build")
      fi
      drop_objects "$1"
    }
    run_tests "$build_dir" || failed+=("tests")
    drop_objects "$build_dir"
    sanitised_tests "$build_dir-tsan" tsan_env ThreadSanitizer
    sanitised_tests "$build_dir-asan" asan_env AddressSanitizer/UndefinedBehaviorSanitizer
    wait "$sanitised_builds" || true
    echo "time taken: ${steps[*]/%/;}" >&2
    # Last, where a shortened log still shows them: for each run, the tests
    # that failed once and passed on their repeat (each with the first lines
    # of its failure that say why), then the names of the tests that failed
    # both times, likewise.
    for r in "${ran[@]}"; do
      python3 - "${r#*:}" "${r%%:*}" <<'PY' >&2 || echo "the results of ${r#*:} could not be read" >&2
import os, re, sys
d, status = sys.argv[1], sys.argv[2]
temporary = os.path.join(d, "Testing", "Temporary")
attempts, name, lines = {}, None, []  # name: [(passed, output lines)] in the order run
if not os.path.exists(os.path.join(temporary, "LastTest.log")):
    sys.exit(print("no test results in %s" % d))
with open(os.path.join(temporary, "LastTest.log"), errors="replace") as f:
    for line in f:
        m = re.match(r"\d+/\d+ Test: (.*)$", line.rstrip("\n"))
        if m:
            name, lines = m.group(1), []
            attempts.setdefault(name, []).append([False, lines])
        elif name is not None:
            if line.startswith("Test Passed."):
                attempts[name][-1][0] = True
            lines.append(line.rstrip("\n"))
why = re.compile(r"Failure|FAIL:|Error|error:|ThreadSanitizer:|AddressSanitizer|LeakSanitizer|runtime error|"
                 r"[Tt]imed? ?out|Timeout|Expected|Value of|Actual|Which is")
def reasons(output):
    output = [t.strip() for t in output]
    said = [i for i, t in enumerate(output) if why.search(t) and not t.startswith("#")][:3]
    for i in said:
        print("    " + output[i][:220])
        if "Sanitizer" in output[i]:  # and the first frame of the project's own code below it
            frame = next((t for t in output[i + 1:i + 60]
                          if t.startswith("#") and "../src/" in t and "libsanitizer" not in t), None)
            if frame:
                print("    " + frame[:220])
retried = [n for n, a in attempts.items() if len(a) > 1 and a[-1][0]]
failed = []
if status != "0":  # the run wrote its list of failed tests (an older list stays after a run without failures)
    with open(os.path.join(temporary, "LastTestsFailed.log"), errors="replace") as f:
        failed = [line.strip().split(":", 1)[-1] for line in f if line.strip()]
if retried:
    print("retried in %s: %d test(s) failed once and passed on the repeat:" % (d, len(retried)))
    for n in retried:
        print("  " + n)
        reasons(attempts[n][0][1])
else:
    print("retried in %s: none (no test needed its repeat)" % d)
if failed:
    print("failed in %s:" % d)
    for n in failed:
        print("  " + n)
        reasons((attempts.get(n) or [[False, []]])[-1][1])
PY
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "FAILED: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
