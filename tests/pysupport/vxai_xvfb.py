"""Driving a program on a virtual X display (xvfb-run) with xdotool: the
pointer, keys, visible windows, screenshots (ImageMagick's import) and bounded
waits. Every call has a time limit; nothing waits without one."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import vxai_folders

WAIT = 60.0  # generous bound of a wait for the program


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=30).stdout


def pointer():
    out = xdo("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def shoot(path):
    """A PNG of the whole display at `path`, opened as an RGB picture."""
    from PIL import Image
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return Image.open(path).convert("RGB")


def menu_titles(strip):
    """The x ranges of the light text runs along a menu bar strip (a screenshot's crop)."""
    width, height = strip.size
    lit = [any(min(strip.getpixel((x, y))) > 140 for y in range(height)) for x in range(width)]
    runs, start, gap, end = [], None, 0, 0
    for x, on in enumerate(lit + [False] * 12):
        if on:
            start = x if start is None else start
            gap, end = 0, x
        elif start is not None:
            gap += 1
            if gap > 8:
                runs.append((start, end))
                start = None
    return runs


def difference(a, b, box):
    """Mean absolute difference (0..255) of two screenshots inside box."""
    from PIL import ImageChops, ImageStat
    return sum(ImageStat.Stat(ImageChops.difference(a.crop(box), b.crop(box))).mean) / 3.0


def wait_until(done, what, seconds=WAIT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = done()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def settled(probe, what, seconds=WAIT):
    """probe() once it gives the same truthy value three times in a row: a
    picture or a layout that has come to rest."""
    seen = []

    def same():
        seen.append(probe())
        return seen[-1] if len(seen) >= 3 and seen[-1] and seen[-1] == seen[-2] == seen[-3] else None

    return wait_until(same, what, seconds)


def visible(pattern):
    """The ids of the visible windows whose name matches `pattern`."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                          text=True, timeout=30).stdout.split()


def window_name(win):
    r = subprocess.run(["xdotool", "getwindowname", str(win)], capture_output=True, text=True, timeout=30)
    return r.stdout.strip() if r.returncode == 0 else ""


def window_geometry(win):
    """(x, y, width, height) of a window."""
    out = xdo("getwindowgeometry", "--shell", win)
    v = dict(line.split("=", 1) for line in out.split())
    return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])


def root_window():
    return xdo("search", "--maxdepth", "0", "--name", "").split()[0]


def key_in(win, keys):
    xdo("windowfocus", "--sync", win)
    xdo("key", keys)


def type_into_dialog(title, text, replace=False):
    """Types `text` into the visible dialog titled `title` and presses Return;
    with `replace`, in place of what its field holds (a suggested name).

    A file dialog's completer may open its list over the typed name late (a
    slow, sanitised build) and take the Return for itself: while the dialog
    stays open with no other window over it, the name is typed again and
    Return pressed, a few times, some seconds apart."""
    dialog = wait_until(lambda: visible("^" + title + "$"), "the dialog " + title)[0]
    # The windows under the dialog (the main window, a dialog that asked for
    # the file) are no question over it.
    beneath = set(visible("."))
    xdo("windowfocus", "--sync", dialog)
    if replace:
        xdo("key", "ctrl+a")
    xdo("type", "--delay", "20", text)
    xdo("key", "Return")
    for _ in range(3):
        if not _still_open_alone(dialog, 10.0, beneath):
            return
        try:
            # The name again in place of whatever the field holds now (the
            # dialog may have gone into a folder and emptied it), then Return.
            xdo("windowfocus", "--sync", dialog)
            xdo("key", "ctrl+a")
            xdo("type", "--delay", "20", text)
            xdo("key", "Return")
        except subprocess.CalledProcessError:
            return  # it closed meanwhile


def save_project_as(win, name, seconds=WAIT):
    """Save As from the main window `win`: Ctrl+Shift+S, again while the
    "Save Project" panel does not show (press_until), then `name` (a path
    without the file's ending) typed into it and Return (type_into_dialog)."""
    press_until(win, "ctrl+shift+s", lambda: visible("^Save Project$"), "the Save Project panel", seconds)
    type_into_dialog("Save Project", name)


def import_media(win, paths, seconds=WAIT):
    """Imports the files `paths` through "Import Media" (Ctrl+I in the main
    window `win`, pressed again for up to `seconds` while the dialog does not
    show: a slow build can drop the first shortcut, and the dialog opens only
    once an earlier import has ended)."""
    press_until(win, "ctrl+i", lambda: visible("^Import Media$"), "the import dialog", seconds)
    type_into_dialog("Import Media", paths[0] if len(paths) == 1 else " ".join('"%s"' % p for p in paths))


def _still_open_alone(dialog, seconds, beneath=()):
    """Whether `dialog` is still visible after `seconds`, with no window beside
    it other than the program's main window and the windows `beneath` it (a
    question over it is left alone)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if dialog not in visible("."):
            return False
        time.sleep(0.2)
    others = [w for w in visible(".")
              if w != dialog and w not in beneath and not window_name(w).startswith("Vexmere Ai")]
    return dialog in visible(".") and not others


def press_until(win, keys, done, what, seconds=WAIT):
    """Presses `keys` in window `win`, again each second, until `done()`
    holds (a command is enabled only once the work before it has ended)."""
    end = time.monotonic() + seconds
    first = True
    while time.monotonic() < end:
        if not first:
            # Without a window manager the program can be left without an
            # active window (a closing dialog or popup takes it along) while
            # the X focus stays on `win`: focusing it again does nothing and Qt
            # ignores the shortcut. Moving the focus away and back makes Qt
            # activate the window again.
            xdo("windowfocus", "--sync", root_window())
        first = False
        key_in(win, keys)
        pressed = time.monotonic()
        while time.monotonic() - pressed < 1.0:
            value = done()
            if value:
                return value
            time.sleep(0.05)
    raise AssertionError("pressing %s never gave %s" % (keys, what))


def layout_windows(out):
    """The windows of the program's layout report (out/layout.json, where
    VXAI_UI_LAYOUT_FILE points): records {"title", "geometry", "widgets":
    [{"name", "rect", "shown", ...}], ...}; [] while it is missing or half written."""
    doc = vxai_folders.read_json(os.path.join(out, "layout.json"))
    return doc["windows"] if doc else []


def layout_window(out, title="Vexmere Ai"):
    """The layout report's first window whose title starts with `title`, or None."""
    return next((w for w in layout_windows(out) if w["title"].startswith(title)), None)


def saved_change(project, before, read):
    """(text, read(project)) once the project's file differs from `before`
    (the text it held) and `read` finds in it what it reads (not None: a file
    still missing or half written reads as None); None before. Pressing Ctrl+S
    until this holds waits for a save that took the change."""
    try:
        with open(project, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    value = read(project) if text != before else None
    return (text, value) if value is not None else None


def screen_width():
    out = xdo("getdisplaygeometry")
    return int(out.split()[0])


def drag(start, steps, dx, attempts=1):
    """Left press at start, `steps` moves of dx each measured from the press
    point (the pin puts the pointer back there after every move), release.

    The first move waits for the pin as long as every other one: a program
    kept from the processor for a while (a loaded machine) takes the press,
    the moves and the release late but in their order, so the drag stays one
    gesture and one undo step. A drag released before the program had taken
    its first move would still reach it afterwards, as a drag and an undo
    step of its own. Only when no pin comes within that wait (the press found
    no slider: a layout still moving under the pointer) is the button
    released and the drag started again, `attempts` times in all."""
    for _ in range(attempts):
        if _drag_once(start, steps, dx):
            return
    raise AssertionError("the drag at %s never started" % (start,))


def _drag_once(start, steps, dx):
    """One press, `steps` moves and the release of drag(); False (the button
    released) when the first move was not pinned."""
    xdo("mousemove", start[0], start[1])
    wait_until(lambda: pointer() == start, "the pointer at the press point")
    xdo("mousedown", "1")
    for step in range(steps):
        # One pixel up or down by turns: Qt drops a move to the very place of
        # the move before it, and the pin's own warp back can be merged away.
        target = (min(start[0] + dx, screen_width() - 1), start[1] + (1 if step % 2 == 0 else -1))
        xdo("mousemove", target[0], target[1])
        try:
            wait_until(lambda: pointer() == start, "the pin to bring the pointer back to %s after move %d"
                       % (start, step))
        except AssertionError:
            if step != 0:
                raise
            xdo("mouseup", "1")
            return False
    xdo("mouseup", "1")
    return True


def hand_drag(start, moves, dx, pause=0.002, dy=0):
    """Left press at start, `moves` relative moves of (dx, dy) (as a mouse
    reports them, added to wherever the pointer is) `pause` seconds apart in
    one xdotool run, without waiting for the pin between them; the release
    once the pointer has come to rest."""
    xdo("mousemove", start[0], start[1])
    wait_until(lambda: pointer() == start, "the pointer at the press point")
    xdo("mousedown", "1")
    chain = []
    for _ in range(moves):
        chain += ["mousemove_relative", "--", dx, dy] + (["sleep", pause] if pause else [])
    xdo(*chain)
    seen = []
    wait_until(lambda: seen.append(pointer()) or (len(seen) > 3 and seen[-1] == seen[-2] == seen[-3]),
               "the pointer at rest")
    xdo("mouseup", "1")


def find_underline(img):
    """(left, right, y) of the grade view's checked tab's underline: the
    leftmost run of pure cyan (40 px or more) in the lower half."""
    w, h = img.size
    px = img.load()
    runs = []
    for y in range(h // 2, h):
        run = 0
        for x in range(w):
            run = run + 1 if px[x, y] == (0, 255, 255) else 0
            if run >= 40 and (x + 1 == w or px[x + 1, y] != (0, 255, 255)):
                runs.append((x - run + 1, x, y))
    return min(runs) if runs else None


def _signal(program, sig):
    """Sends `sig` to a program, and to what it started when it has a process
    group of its own (start_program)."""
    try:
        if getattr(program, "own_group", False):
            os.killpg(program.pid, sig)
        else:
            program.send_signal(sig)
    except ProcessLookupError:
        pass


def hold(program, seconds):
    """Stops `program` and what it started now and lets them go on `seconds`
    later, as a loaded machine leaves a program without the processor for a
    while: the input sent meanwhile waits in the display's queue and reaches
    the program late, in its order. The timer that lets it go on, started."""
    _signal(program, signal.SIGSTOP)
    timer = threading.Timer(seconds, _signal, (program, signal.SIGCONT))
    timer.start()
    return timer


def stop(program):
    """Ends a program and what it started: terminated, killed when it has not
    ended 30 s later; what it started and left behind is killed."""
    _signal(program, signal.SIGTERM)
    try:
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        _signal(program, signal.SIGKILL)
        program.wait()
    if getattr(program, "own_group", False):
        _signal(program, signal.SIGKILL)


def end_session(session):
    """Ends every process of `session` (a session id): terminated, killed
    when still there 5 s later."""
    def members():
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % name, encoding="utf-8", errors="replace") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[3]) == session and fields[0] != "Z":
                found.append(int(name))
        return found
    deadline = time.monotonic() + 5
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in members():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        while members() and time.monotonic() < deadline:
            time.sleep(0.1)


def end_run(program, log, out, result):
    """Ends the program (killed when it does not quit within 30 s), closes
    its log and writes what the run found to out/result.json."""
    import json
    stop(program)
    log.close()
    with open(os.path.join(out, "result.json"), "w", encoding="utf-8") as f:
        json.dump(result, f)


# Xvfb resets itself whenever its last client leaves, and refuses or drops
# the connections made while it does: a program that opens a window, closes
# it and opens the next (the OpenFX plug-in's windows, each on a display
# connection of its own) then finds no display now and then on a loaded
# machine. Every virtual display here is started without that reset.
NO_RESET = "-noreset"


class VirtualDisplay:
    """Xvfb on a free display number of its own (it picks one and says which),
    a screen of `screen` (width, height); `display` is its name (":N").
    With `audit` (an open file), every client's connection is written there
    as the server sees it ("client N connected from local host ( ... pid=P )").
    close() ends it."""

    def __init__(self, screen, seconds=WAIT, audit=None):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % tuple(screen),
                                      NO_RESET, "-nolisten", "tcp", *(("-audit", "2") if audit else ())],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=audit or subprocess.DEVNULL)
        os.close(write)
        number = b""
        end = time.monotonic() + seconds
        try:
            while not number.endswith(b"\n") and time.monotonic() < end:
                chunk = os.read(read, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read)
        if not number.strip():
            self.close()
            raise AssertionError("Xvfb gave no display number")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_with_display(command, env, screen, timeout):
    """Runs `command` (a list) with `env` on a fresh virtual display of
    `screen` (width, height), and returns its CompletedProcess. xvfb-run's -a
    searches upward from a display number of this process's own, so that
    tests that start at once keep apart. The run is a session of its own:
    whatever its outcome (a time-out raises subprocess.TimeoutExpired), no
    process of it (the display, the command, what that started) is left."""
    # Its output goes to files, not pipes: a process it leaves behind holding
    # them would keep a pipe from ending.
    import tempfile
    with tempfile.TemporaryFile("w+") as out_file, tempfile.TemporaryFile("w+") as err_file:
        run = subprocess.Popen(["xvfb-run", "-a", "-n", str(200 + os.getpid() % 700), "-s",
                                "-screen 0 %dx%dx24 %s" % (*screen, NO_RESET), *command], env=env, stdout=out_file,
                               stderr=err_file, text=True, start_new_session=True)
        try:
            run.wait(timeout=timeout)
        finally:
            end_session(run.pid)
            run.wait()
        out_file.seek(0)
        err_file.seek(0)
        out, err = out_file.read(), err_file.read()
    return subprocess.CompletedProcess(run.args, run.returncode, out, err)


def run_on_display(script, args, env, screen, timeout):
    """Runs `script args...` with this Python on a fresh virtual display."""
    return run_with_display([sys.executable, os.path.abspath(script), *args], env, screen, timeout)


def drive_on_display(script, out, env, screen, timeout, mode="--drive", extra=()):
    """Runs `script mode out extra...` on a fresh virtual display, the side of
    a real-window test that drives the program and writes out/result.json.
    Returns (its exit code, its output with the end of the program's log, the
    result: {} when the run wrote none)."""
    r = run_on_display(script, [mode, out, *extra], env, screen, timeout)
    try:
        with open(os.path.join(out, "result.json"), encoding="utf-8") as f:
            result = json.load(f)
    except (OSError, ValueError):
        result = {}
    return r.returncode, r.stdout + r.stderr + log_text(out)[-4000:], result


def read_words(img, box=None, scale=3, drop=(), threshold=None):
    """The words tesseract reads in `box` (left, top, right, bottom) of a
    screenshot, or in the whole of it: a list of (text, (x0, y0, x1, y1)) in
    screen pixels. The colours `drop` (a button's outline, which hides the
    word inside it from tesseract) become the crop's ground; the crop is
    turned grey, enlarged `scale` times and made dark on light (the program
    draws light text on dark grounds): inverted, or with `threshold` every
    grey above it black and the rest white (text on a filled button)."""
    import io
    from collections import Counter
    from PIL import Image, ImageOps, ImageStat
    box = box or (0, 0) + img.size
    crop = img.crop(box)
    if drop:
        ground = Counter(crop.getdata()).most_common(1)[0][0]
        crop.putdata([ground if p in drop else p for p in crop.getdata()])
    crop = crop.convert("L")
    crop = crop.resize((crop.width * scale, crop.height * scale), Image.LANCZOS)
    if ImageStat.Stat(crop).mean[0] < 128:
        crop = ImageOps.invert(crop) if threshold is None else crop.point(lambda v: 0 if v > threshold else 255)
    buffer = io.BytesIO()
    crop.save(buffer, format="PNG")
    # One thread: tesseract's OpenMP threads spin against each other on a
    # loaded machine and can take minutes over a crop read in a second alone.
    out = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "11", "tsv"], input=buffer.getvalue(),
                         capture_output=True, timeout=60,
                         env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode("utf-8", "replace")
    words = []
    for line in out.splitlines()[1:]:
        cells = line.split("\t")
        if len(cells) < 12 or not cells[11].strip():
            continue
        left, top, width, height = (int(v) for v in cells[6:10])
        words.append((cells[11].strip(), (box[0] + left // scale, box[1] + top // scale,
                                          box[0] + (left + width) // scale, box[1] + (top + height) // scale)))
    return words


def find_word(img, text, box=None, drop=()):
    """The centre of the first word read as exactly `text` (see read_words:
    inverted, else with a threshold), or None."""
    for threshold in (None, 110):
        for word, (x0, y0, x1, y1) in read_words(img, box, drop=drop, threshold=threshold):
            if word == text:
                return (x0 + x1) // 2, (y0 + y1) // 2
    return None


def close_window(win, display=None):
    """Asks window `win` (on `display`, else $DISPLAY) to close as a window
    manager does when its close button is pressed: a WM_DELETE_WINDOW client
    message (libX11 through ctypes; xdotool's windowclose destroys the
    window instead)."""
    import ctypes
    import ctypes.util

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode() if display else None)
    if not connection:
        raise AssertionError("cannot open the X display %s" % (display or os.environ.get("DISPLAY")))
    try:
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = int(win)
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, int(win), 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def require_tools(*tools):
    """Fails at once, naming the first of `tools` that is not installed."""
    import shutil
    for tool in tools:
        if shutil.which(tool) is None:
            raise AssertionError(tool + " is missing (scripts/setup.sh installs it)")


def start_program(program, out, quit_after, log_name="program.log"):
    """Starts `program` on this display (the xcb platform, no sound device),
    quitting by itself after `quit_after` seconds, its output in
    out/log_name: (process, log file). It leads a process group of its own,
    which stop() ends with it."""
    env = dict(os.environ)
    env["VXAI_HEADLESS_QUIT_AFTER_MS"] = str(int(quit_after * 1000))
    env["SDL_AUDIODRIVER"] = "dummy"
    env["QT_QPA_PLATFORM"] = "xcb"
    log = open(os.path.join(out, log_name), "w", encoding="utf-8")
    process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, process_group=0)
    process.own_group = True
    return process, log


def log_text(out, name="program.log"):
    """The program's log in out/name, or "" while there is none."""
    try:
        with open(os.path.join(out, name), encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""
