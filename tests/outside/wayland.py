#!/usr/bin/env python3
"""The Wayland pass of the outside-in tier: the real program as a Wayland
client of a headless sway of its own, one output, a minimal config.

Input goes through the compositor as a person's would: keys and clicks from a
virtual keyboard and a virtual pointer kept open for the whole run (wlinput,
built beside the program), text from wtype. Results are read from outside:
the clipboard (wl-paste), screenshots (grim), the windows and their places
(swaymsg -t get_tree), files, and the program's own protocol log
(WAYLAND_DEBUG=1), which shows which window it attached to which.

    tests/outside/wayland.py BINARY WLINPUT [SCENARIO ...]

Sway refuses to run as root: run as root, the pass makes a system user of
its own (velloran-test) and runs sway and every client under it. With
VELLORAN_SHOTS set to a folder, the About scenario leaves its screenshots
there.

Prints one line per scenario and closes with "N passed, N failed". Exits 0
when every scenario passed, 1 when one failed, 77 when a tool is missing.
"""

import contextlib
import glob
import json
import os
import pwd
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import START_S, Unseen, check, run_again, run_one, wait_for  # noqa: E402

TOOLS = ["sway", "swaymsg", "wtype", "wl-paste", "wl-copy", "grim"]
USER = "velloran-test"
APP_ID = "velloran"  # the desktop file's name, velloran.desktop
SHOTS = os.environ.get("VELLORAN_SHOTS")

MAIN = "Velloran version 2.0"
SPLASH = "Velloran"
DISCLAIMER = "Disclaimer"
ABOUT = "About"
REDIRECT = "Javascript redirect"
SUCCESS = "Success"

# Places in the main window, as the X11 scripts of the tier know them.
PAGE = (165, 1)
STEP_X, STEP_Y0, STEP_DY = 60, 58, 20
ABOUT_ITEM_Y = 349
TITLE = (5, 8, 150, 30)
PAGES = ["Introduction", "Keywords", "Description", "Language", "Robots", "Revisit", "Author", "Rating",
         "Copyright", "Refresh", "Transitions", "Generate"]
KEYWORDS = (239, 180)
LANGUAGE = (230, 180)
REFRESH_URL = (193, 260)
JAVASCRIPT = (80, 404)
COPY = (244, 332)
BACK = (346, 404)
FORWARD = (427, 404)

# Linux input codes, as the program's wl_keyboard.key events carry them.
KEY_ESC, KEY_ENTER, KEY_TAB = 1, 28, 15

DEFAULT_BLOCK = (b'<META name="language" content="English">\r\n'
                 b'<META name="robots" content="INDEX, FOLLOW">\r\n'
                 b'<META name="revisit-after" content="14 days">\r\n'
                 b'<META name="rating" content="Safe for kids">\r\n')

SWAY_CONFIG = """\
# Only what the pass needs: one output, no bar, no Xwayland, the keyboard
# layout the input helper writes for.
xwayland disable
output HEADLESS-1 resolution {width}x{height} position 0 0
input type:keyboard xkb_layout us
# A window the program asks to activate, with a token from the user's own
# click, gets the keyboard, as on desktops that honour such tokens; sway's
# own default would only mark it urgent.
focus_on_window_activation focus
"""


def missing_tools(wlinput):
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.access(wlinput, os.X_OK):
        missing.append("wlinput (built where libwayland-dev and libxkbcommon-dev are installed)")
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        missing.append("setpriv")
    return missing


def test_user():
    """The user sway and the program run as: ourselves, or, as root, a system
    user made for the pass."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        # Another run may make it at the same moment; the look-up after tells.
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], capture_output=True)
        return pwd.getpwnam(USER)


def reachable_temp(user):
    """A temporary folder the test user can reach: TMPDIR may lie under root's home."""
    folder = tempfile.gettempdir()
    if user:
        path = folder
        while path != os.path.dirname(path):
            if not os.stat(path).st_mode & stat.S_IXOTH:
                return "/tmp"
            path = os.path.dirname(path)
    return folder


def read_ppm(data):
    """Width, height and the RGB bytes of a binary PPM, as grim writes it."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    check(fields[0] == b"P6" and fields[3] == b"255", f"not an 8-bit PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def write_png(path, width, height, rgb):
    """Keeps a grab as PNG, so that it can be looked at without other tools."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\0" + rgb[r * width * 3:(r + 1) * width * 3] for r in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def distance(one, other):
    """How far two grabs of the same rectangle are apart: the mean difference
    per channel, over every seventh byte (enough to tell a fade's steps)."""
    sample = range(0, min(len(one), len(other)), 7)
    return sum(abs(one[i] - other[i]) for i in sample) / max(1, len(sample))


class Toplevel:
    """One xdg_toplevel the program made, as its protocol log tells it."""

    def __init__(self, object_id, surface):
        self.object_id = object_id
        self.surface = surface  # the wl_surface it shows
        self.title = None
        self.app_id = None
        self.parent = None


class ProtocolLog:
    """The program's WAYLAND_DEBUG output, read as it grows."""

    SURFACE = re.compile(r"get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")
    NEW = re.compile(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
    CALL = re.compile(r"-> xdg_toplevel@(\d+)\.(set_title|set_app_id|set_parent|destroy)\((.*)\)$")
    KEY = re.compile(r"wl_keyboard@\d+\.key\(\d+, \d+, (\d+), (\d+)\)")
    ENTER = re.compile(r"] wl_pointer@\d+\.enter\(\d+, wl_surface@(\d+), ([-\d.]+), ([-\d.]+)\)")
    MOTION = re.compile(r"] wl_pointer@\d+\.motion\(\d+, ([-\d.]+), ([-\d.]+)\)")
    LEAVE = re.compile(r"] wl_pointer@\d+\.leave\(")
    ATTACH = re.compile(r"-> wl_surface@(\d+)\.attach\(wl_buffer@\d+")
    COMMIT = re.compile(r"-> wl_surface@(\d+)\.commit\(\)")

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.live = {}
        self.toplevels = []
        self.keys = []  # (input code, pressed), in the order the program read them
        self.surfaces = {}  # xdg_surface id: wl_surface id
        self.pointer = []  # (wl_surface id, x, y) the pointer was at, as the program was told
        self.under_pointer = None
        self.lines = 0
        self.attached = set()  # wl_surface ids given a buffer since their last commit
        self.frames = {}  # wl_surface id: how many commits brought it a new buffer

    def update(self):
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            self.lines += 1
            found = self.SURFACE.search(line)
            if found:
                self.surfaces[int(found.group(1))] = int(found.group(2))
                continue
            found = self.NEW.search(line)
            if found:
                toplevel = Toplevel(int(found.group(2)), self.surfaces.get(int(found.group(1))))
                self.live[toplevel.object_id] = toplevel
                self.toplevels.append(toplevel)
                continue
            found = self.CALL.search(line)
            if found:
                toplevel = self.live.get(int(found.group(1)))
                if toplevel is None:
                    continue
                what, args = found.group(2), found.group(3)
                # The log quotes strings as they are, escaping nothing.
                if what == "set_title":
                    toplevel.title = args[1:-1]
                elif what == "set_app_id":
                    toplevel.app_id = args[1:-1]
                elif what == "set_parent":
                    parent = re.match(r"xdg_toplevel@(\d+)", args)
                    toplevel.parent = self.live.get(int(parent.group(1))) if parent else None
                else:
                    del self.live[toplevel.object_id]
                continue
            found = self.KEY.search(line)
            if found:
                self.keys.append((int(found.group(1)), found.group(2) == "1"))
                continue
            found = self.ENTER.search(line)
            if found:
                self.under_pointer = int(found.group(1))
                self.pointer.append((self.under_pointer, float(found.group(2)), float(found.group(3))))
                continue
            found = self.MOTION.search(line)
            if found:
                self.pointer.append((self.under_pointer, float(found.group(1)), float(found.group(2))))
                continue
            if self.LEAVE.search(line):
                self.under_pointer = None
                continue
            found = self.ATTACH.search(line)
            if found:
                self.attached.add(int(found.group(1)))
                continue
            found = self.COMMIT.search(line)
            if found and int(found.group(1)) in self.attached:
                surface = int(found.group(1))
                self.attached.discard(surface)
                self.frames[surface] = self.frames.get(surface, 0) + 1
        return self

    def pointer_on(self, title, since):
        """Where on the window of that title the program was last told the
        pointer is, after the since-th pointer event; None if it was not told."""
        surfaces = {t.surface for t in self.update().live.values() if t.title == title}
        for surface, x, y in reversed(self.pointer[since:]):
            if surface in surfaces:
                return x, y
        return None

    def named(self, title):
        return [t for t in self.update().toplevels if t.title == title]

    def frame_count(self, title):
        """How many frames the program has committed to windows of that title, all told."""
        surfaces = {t.surface for t in self.update().toplevels if t.title == title}
        return sum(self.frames.get(surface, 0) for surface in surfaces)

    def shows(self, title):
        """Whether a window of that title is still there, as the program's requests tell."""
        return any(t.title == title for t in self.update().live.values())

    def key_count(self, code):
        return sum(1 for key in self.update().keys if key == (code, True))


class Session:
    """A headless sway on a runtime folder of its own, with our keyboard and pointer in it."""

    def __init__(self, wlinput, width=1024, height=768):
        self.width, self.height = width, height
        self.user = test_user()
        self.folder = tempfile.mkdtemp(prefix="velloran-wayland-", dir=reachable_temp(self.user))
        os.chmod(self.folder, 0o755)
        self.prefix = []
        if self.user:
            self.prefix = ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                           "--clear-groups", "--"]
        self.runtime = self.own_folder("run", 0o700)
        self.processes = []
        self.sway = self.input = self.sway_log = None
        self.scenario = "session"
        self.pointer = None
        try:
            self.start(wlinput)
        except BaseException:
            self.close()
            raise

    def start(self, wlinput):
        width, height = self.width, self.height
        config = os.path.join(self.folder, "sway.config")
        with open(config, "w") as out:
            out.write(SWAY_CONFIG.format(width=width, height=height))
        os.chmod(config, 0o644)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
                    "HOME": self.own_folder("home", 0o755), "LC_ALL": "C.UTF-8"}
        # The helper may sit in a build tree the test user cannot enter.
        self.wlinput = self.copy_in(wlinput)
        self.sway_log = open(os.path.join(self.folder, "sway.log"), "wb")
        self.sway = self.spawn(["sway", "-c", config], dict(self.env, WLR_BACKENDS="headless",
                                                            WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"),
                               stdout=self.sway_log, stderr=subprocess.STDOUT)
        sockets = wait_for(lambda: self.sway.poll() is None and self.sockets(), 10)
        if not sockets:
            raise RuntimeError("sway did not start: " + self.sway_output())
        self.env["WAYLAND_DISPLAY"], self.env["SWAYSOCK"] = sockets
        check(wait_for(lambda: self.tree(), 10), "sway does not answer on its socket")
        self.input = self.spawn([self.wlinput, str(width), str(height)], self.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ready = self.input.stdout.readline().strip()
        if ready != "ready":
            raise RuntimeError(f"wlinput did not start: {ready} {self.input.stdout.read()}")

    def own_folder(self, name, mode):
        path = os.path.join(self.folder, name)
        os.makedirs(path, mode=mode)
        os.chmod(path, mode)
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def copy_in(self, path, name=None):
        copy = os.path.join(self.folder, name or os.path.basename(path))
        shutil.copy(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def give(self, path):
        """Hands a file or a folder tree to the test user."""
        if self.user:
            for root, folders, files in os.walk(path):
                for name in [root] + [os.path.join(root, f) for f in folders + files]:
                    os.chown(name, self.user.pw_uid, self.user.pw_gid)

    def spawn(self, args, env, **kwargs):
        process = subprocess.Popen(self.prefix + args, env=env, cwd=self.folder, **kwargs)
        self.processes.append(process)
        return process

    def sockets(self):
        display = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
        ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        return display and ipc and (os.path.basename(display[0]), ipc[0])

    def sway_output(self):
        with open(os.path.join(self.folder, "sway.log"), "rb") as log:
            return log.read()[-2000:].decode(errors="replace")

    def run(self, *args, check=True, input=None, env=None, capture=True):
        output = subprocess.PIPE if capture else subprocess.DEVNULL
        return subprocess.run(self.prefix + list(args), env=dict(self.env, **(env or {})), check=check,
                              stdout=output, stderr=output, input=input, timeout=30, cwd=self.folder).stdout

    def close(self):
        if self.input and self.input.poll() is None:
            self.input.stdin.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.sway_log:
            self.sway_log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    # Input, through the compositor.
    def send(self, line):
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        check(answer == "ok", f"wlinput {line!r}: {answer or 'gone'}")

    def key(self, *combos):
        self.send("key " + " ".join(combos))

    def click(self, x, y):
        self.send(f"click {x} {y}")
        self.pointer = (x, y)

    def move(self, x, y):
        self.send(f"move {x} {y}")
        self.pointer = (x, y)

    def park_pointer(self):
        self.move(0, self.height - 1)

    def type(self, text):
        self.run("wtype", "-d", "10", text)

    # Reading from outside.
    def clipboard(self):
        return self.run("wl-paste", "-n", "-t", "text/plain;charset=utf-8", check=False)

    def set_clipboard(self, text):
        # wl-copy leaves a process behind that serves the text until someone
        # takes the clipboard; it must not hold our pipes open.
        self.run("wl-copy", text, capture=False)
        wait_for(lambda: self.clipboard() == text.encode(), 2)

    def tree(self):
        try:
            return json.loads(self.run("swaymsg", "-t", "get_tree", "-r"))
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, ValueError):
            return None

    def windows(self):
        """Mapped windows by title: {title: dict(x, y, width, height, app_id, focused, floating, stack,
        border)}, x and y those of the window's own content; stack is its place
        among the floating windows, higher on top; border "normal" where sway
        draws the title bar, "csd" where the program draws its own or none."""
        found = {}

        def walk(node, floating, stack):
            if node.get("pid") and node.get("name") is not None and node.get("visible", True):
                rect, inner = node["rect"], node["window_rect"]
                found[node["name"]] = dict(x=rect["x"] + inner["x"], y=rect["y"] + inner["y"],
                                           width=inner["width"], height=inner["height"], app_id=node.get("app_id"),
                                           focused=node.get("focused"), floating=floating, stack=stack,
                                           border=node.get("border"))
            for child in node.get("nodes", []):
                walk(child, floating, stack)
            for index, child in enumerate(node.get("floating_nodes", [])):
                walk(child, True, index)

        tree = self.tree()
        if tree:
            walk(tree, False, -1)
        return found

    def window(self, title, timeout=5.0):
        return wait_for(lambda: self.windows().get(title), timeout)

    def gone(self, title, timeout=5.0):
        return wait_for(lambda: title not in self.windows(), timeout)

    def grab(self, x, y, width, height):
        """The output's pixels in a rectangle, as RGB bytes."""
        data = self.run("grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-")
        got_width, got_height, rgb = read_ppm(data)
        check((got_width, got_height) == (width, height), f"grim gave {got_width}x{got_height}")
        return rgb

    def settled(self, x, y, width, height, timeout=3.0):
        """Waits until two grabs of the rectangle in a row are the same, and gives the last."""
        last = [None]

        def same():
            now = self.grab(x, y, width, height)
            stable, last[0] = now == last[0], now
            return stable and now

        return wait_for(same, timeout, 0.02)


class Program:
    """The real program as a Wayland client, with fresh HOME and config folders
    and its protocol log."""

    def __init__(self, session, binary, marker=False, env=None):
        self.session = session
        # Under a name of its own: the app id must come from the desktop
        # file's name, not from whatever the executable is called.
        self.binary = session.copy_in(binary, "wizard-under-test")
        self.home = tempfile.mkdtemp(prefix="home-", dir=session.folder)
        os.chmod(self.home, 0o755)
        self.config = os.path.join(self.home, "config")
        self.marker = os.path.join(self.config, "Velloran", "opened.txt")
        os.makedirs(os.path.dirname(self.marker))
        if marker:
            open(self.marker, "w").close()
        session.give(self.home)
        self.log_path = os.path.join(self.home, "protocol.log")
        self.output = open(self.log_path, "wb")
        environment = dict(session.env, HOME=self.home, XDG_CONFIG_HOME=self.config, QT_QPA_PLATFORM="wayland",
                           WAYLAND_DEBUG="1")
        # A sanitizer build says what it found as the test run asks it to
        # (its leak check never comes: the program is ended by a signal).
        environment.update({name: os.environ[name] for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS")
                            if name in os.environ})
        environment.update(env or {})
        self.process = session.spawn([self.binary], environment, stdout=self.output, stderr=subprocess.STDOUT)
        self.log = ProtocolLog(self.log_path)

    def exited(self, timeout=5.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def messages(self):
        """What the program wrote that is not its protocol log."""
        with open(self.log_path, "rb") as log:
            lines = log.read().decode("utf-8", "replace").splitlines()
        return [line for line in lines if not re.match(r"\[\s*\d+\.\d+\]", line)]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()

    def locate(self, title, timeout=5.0):
        """The window of that title as the program sees it: {x, y, width,
        height} with x and y where its content starts on the output. Sway's
        tree may show a window that has just opened without its title bar
        for a moment; the pointer's place, as the program is told it, is
        the truth: the pointer is moved into the window and the program's
        own coordinates for it read from its protocol log."""
        deadline = time.monotonic() + timeout
        while True:
            window = self.session.window(title, max(0.1, deadline - time.monotonic()))
            check(window, f"no window {title!r}")
            x, y = window["x"] + window["width"] // 2, window["y"] + window["height"] // 2
            if self.session.pointer == (x, y):
                x += 1  # a move to where the pointer is tells the program nothing
            since = len(self.log.update().pointer)
            self.session.move(x, y)
            local = wait_for(lambda: self.log.pointer_on(title, since), 2)
            if local:
                return dict(window, x=x - int(local[0]), y=y - int(local[1]))
            check(time.monotonic() < deadline, f"the program was never told the pointer is on {title!r}")

    def attached(self, title, owner=MAIN):
        """Checks that every window of that title the program made was attached to its owner."""
        made = self.log.named(title)
        check(made, f"the protocol log shows no window {title!r}")
        parents = [t.parent.title if t.parent else None for t in made]
        check(all(parent == owner for parent in parents),
              f"{title!r} not attached to {owner!r} (xdg_toplevel.set_parent to {parents})")


class Wizard:
    """The main window, reached from outside."""

    def __init__(self, session, program):
        self.session = session
        check(session.window(MAIN, START_S), "the main window did not appear")
        window = program.locate(MAIN)
        self.x, self.y = window["x"], window["y"]
        self.titles = None

    def at(self, px, py):
        return self.x + PAGE[0] + px, self.y + PAGE[1] + py

    def click_page(self, px, py):
        self.session.click(*self.at(px, py))

    def step(self, index):
        return self.x + STEP_X, self.y + STEP_Y0 + STEP_DY * index

    def click_step(self, index):
        self.session.click(*self.step(index))

    def title_picture(self):
        x, y = self.at(TITLE[0], TITLE[1])
        return self.session.grab(x, y, TITLE[2], TITLE[3])

    def settled_title(self):
        x, y = self.at(TITLE[0], TITLE[1])
        return self.session.settled(x, y, TITLE[2], TITLE[3])

    def learn_titles(self):
        """Each page's title picture, as the step list shows the pages."""
        self.titles = []
        for index in range(len(PAGES)):
            before = self.titles[-1] if self.titles else None
            self.click_step(index)
            check(wait_for(lambda: self.title_picture() != before, 3), f"the step list did not show {PAGES[index]}")
            self.titles.append(self.settled_title())
        check(len(set(self.titles)) == len(PAGES), "two pages show the same title picture")

    def page(self):
        picture = self.title_picture()
        return PAGES[self.titles.index(picture)] if picture in self.titles else None

    def shows(self, name, timeout=2.0):
        return wait_for(lambda: self.page() == name, timeout)

    def go(self, name):
        self.click_step(PAGES.index(name))
        check(self.shows(name), f"the step list did not show {name}")


def start(session, binary, marker=True):
    program = Program(session, binary, marker=marker)
    check(session.window(SPLASH, START_S), "no splash")
    if marker:
        splash = program.locate(SPLASH)
        session.click(splash["x"] + 200, splash["y"] + 150)
    return program


@contextlib.contextmanager
def wizard_session(session, binary, learn=True):
    """The program past its splash (the marker in place), its main window reached."""
    program = start(session, binary)
    try:
        wizard = Wizard(session, program)
        if learn:
            wizard.learn_titles()
        yield program, wizard
    except Exception:
        keep_evidence(session, program)
        raise
    finally:
        program.close()


def framed_by_sway(session, titles, frameless=()):
    """Checks that sway draws the title bars of the windows that have one, so
    that the program draws none of its own beside them, and none on its
    frameless windows."""
    borders = {title: session.windows()[title]["border"] for title in list(titles) + list(frameless)}
    check(all(borders[t] == "normal" for t in titles) and all(borders[t] == "csd" for t in frameless),
          f"title bars (normal: sway's; csd: the program's or none): {borders}")


def keys_read(program, code, count, what):
    """Waits until the program has read the count-th press of that key."""
    check(wait_for(lambda: program.log.key_count(code) >= count, 3), f"the program never read {what}")


def keep_evidence(session, program):
    """The whole output as a failing scenario leaves it, and the program's
    protocol log, kept in VELLORAN_SHOTS when set."""
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        shutil.copy(program.log_path, os.path.join(SHOTS, f"failed-{session.scenario}.log"))
        try:
            rgb = session.grab(0, 0, session.width, session.height)
        except Exception:  # the screen is a help to read a failure, never a failure of its own
            return
        write_png(os.path.join(SHOTS, f"failed-{session.scenario}.png"), session.width, session.height, rgb)


# --- Scenarios -------------------------------------------------------------

def first_run(session, binary):
    """Splash, Esc ignored, disclaimer, Return in its text ignored, accept by
    keyboard, marker written; every window carries the desktop file's app id."""
    program = start(session, binary, marker=False)
    try:
        session.key("Escape")
        keys_read(program, KEY_ESC, 1, "Esc on the splash")
        check(session.window(DISCLAIMER, START_S), "no disclaimer on a first run")
        disclaimer = program.locate(DISCLAIMER)
        # Had Esc closed the splash, its window would have gone before the disclaimer came.
        check(SPLASH in session.windows() and MAIN not in session.windows(), "Esc closed the splash")
        check(disclaimer["focused"], "the disclaimer opened without the keyboard focus")
        framed_by_sway(session, [DISCLAIMER], frameless=[SPLASH])
        program.attached(DISCLAIMER, SPLASH)
        # Return in the text does nothing; Shift+Tab back to "I understand", whose Return accepts.
        session.click(disclaimer["x"] + 200, disclaimer["y"] + 50)
        session.key("Return")
        keys_read(program, KEY_ENTER, 1, "Return in the disclaimer's text")
        session.key("shift+Tab")
        keys_read(program, KEY_TAB, 1, "Shift+Tab")
        check(DISCLAIMER in session.windows(), "Return in the disclaimer's text closed it")
        check(not os.path.exists(program.marker), "Return in the text wrote the marker")
        session.key("Return")
        check(session.gone(DISCLAIMER), "Return on I understand did not accept")
        main = session.window(MAIN, START_S)
        check(main, "no main window after the disclaimer")
        check(os.path.isfile(program.marker) and os.path.getsize(program.marker) == 0, "no empty marker")
        ids = {title: window["app_id"] for title, window in session.windows().items()}
        check(ids[MAIN] == APP_ID, f"app ids: {ids}")
        framed_by_sway(session, [MAIN])
        made = {t.title: t.app_id for t in program.log.update().toplevels}
        check(all(app_id == APP_ID for app_id in made.values()), f"app ids set: {made}")
    except Exception:
        keep_evidence(session, program)
        raise
    finally:
        program.close()


def page_switching(session, binary):
    """Forward and Back, the step list, Ctrl+Tab and Ctrl+Shift+Tab with the focus in an editor."""
    with wizard_session(session, binary) as (program, wizard):
        wizard.go("Introduction")
        wizard.click_page(*FORWARD)  # Start stands in Forward's place
        check(wizard.shows("Keywords"), f"Start did not show Keywords: {wizard.page()}")
        wizard.click_page(*FORWARD)
        check(wizard.shows("Description"), f"Forward did not show Description: {wizard.page()}")
        wizard.click_page(*BACK)
        check(wizard.shows("Keywords"), f"Back did not show Keywords: {wizard.page()}")
        for page, spot in [("Keywords", KEYWORDS), ("Language", LANGUAGE)]:
            wizard.go(page)
            wizard.click_page(*spot)
            index = PAGES.index(page)
            session.key("ctrl+Tab")
            check(wizard.shows(PAGES[index + 1]), f"Ctrl+Tab from {page}: {wizard.page()}")
            session.key("ctrl+shift+Tab")
            check(wizard.shows(page), f"Ctrl+Shift+Tab back to {page}: {wizard.page()}")
            session.key("ctrl+shift+Tab")
            check(wizard.shows(PAGES[index - 1]), f"Ctrl+Shift+Tab from {page}: {wizard.page()}")


def typing_with_completion(session, binary):
    """Text typed into a text box and a completing list arrives whole; the list completes as typed."""
    with wizard_session(session, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click_page(*KEYWORDS)
        session.type("golf, tennis")
        session.key("ctrl+a", "ctrl+c")
        check(wait_for(lambda: session.clipboard() == b"golf, tennis", 3), f"keywords: {session.clipboard()!r}")
        wizard.go("Language")
        wizard.click_page(*LANGUAGE)
        session.key("ctrl+a")
        session.type("F")
        session.key("ctrl+c")
        check(wait_for(lambda: session.clipboard() == b"innish", 3), f"F completed to {session.clipboard()!r}")
        session.type("r")
        session.key("ctrl+c")
        check(wait_for(lambda: session.clipboard() == b"ench", 3), f"Fr completed to {session.clipboard()!r}")


def copy_byte_for_byte(session, binary):
    """Copy to clipboard puts the block's exact bytes, CR LF line ends and all,
    on the Wayland clipboard; its confirmation is attached to the main window,
    and a click on the main window behind it hands the keyboard back to it."""
    with wizard_session(session, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click_page(*KEYWORDS)
        session.type("golf, tennis é")
        wizard.go("Generate")
        session.set_clipboard("before")
        wizard.click_page(*COPY)
        box = session.window(SUCCESS, 3)
        check(box, "no confirmation after Copy to clipboard")
        check(box["focused"], "the confirmation opened without the keyboard focus")
        framed_by_sway(session, [SUCCESS, MAIN])
        program.attached(SUCCESS)
        # A click on the main window behind the box: sway gives it the
        # keyboard, and the program hands it back to the box at once.
        step_x, step_y = wizard.step(PAGES.index("Keywords"))
        inside = (box["x"] <= step_x < box["x"] + box["width"]
                  and box["y"] <= step_y < box["y"] + box["height"])
        check(not inside, f"the confirmation covers the Keywords step: {box}")
        session.click(step_x, step_y)
        session.park_pointer()
        check(SUCCESS in session.windows(), "a click on the main window closed the confirmation")
        check(wait_for(lambda: session.windows().get(SUCCESS, {}).get("focused"), 3),
              "after a click on the main window the confirmation never got the keyboard back")
        check(wizard.shows("Generate"), f"the click behind the confirmation changed the page to {wizard.page()}")
        session.key("Return")
        check(session.gone(SUCCESS, 3), "Return did not close the confirmation")
        expected = '<META name="keywords" content="golf, tennis é">\r\n'.encode() + DEFAULT_BLOCK
        check(wait_for(lambda: session.clipboard() == expected, 3), f"clipboard: {session.clipboard()!r}")


# The About fade, as the program draws it: a step of its opacity (out of 255)
# each tick while it runs, from the faintest to the strongest.
FADE_TICK_S, FADE_STEP, FADE_SPAN = 0.012, 8, 249 - 1


def fade_progress(grab, behind, shown):
    """How far a grab is from the screen behind (0) to the window shown (1)."""
    full = distance(behind, shown)
    return 1 - distance(grab, shown) / full if full else 0.0


def step_through_fade(session, program, region, behind, shown, fading_in, since=None):
    """Holds the program still after each frame of About's fade: once the
    protocol log shows a frame committed, the program is stopped (SIGSTOP),
    the region grabbed once the compositor shows that frame, and the program
    let go on; what the screen shows then does not depend on how quickly a
    busy machine grabs it. Returns the first grab partway through the fade
    (between a tenth and nine tenths of the way) and the progress of each
    frame looked at. A fade that went past that band between two looks is a
    jump when the program ran too briefly for the fade's steps to cover it;
    otherwise the machine let it run on unseen, and the scenario is run
    again (Unseen). `since`: About's frame count before the click that began
    the fade, where frames drawn before the first look are to be told from
    none at all."""
    pid = program.process.pid
    seen = []
    frames = program.log.frame_count(ABOUT)
    while True:
        resumed = time.monotonic()
        came = wait_for(lambda: program.log.frame_count(ABOUT) > frames
                        or not (fading_in or program.log.shows(ABOUT)), 10, 0.002)
        os.kill(pid, signal.SIGSTOP)
        ran = time.monotonic() - resumed
        try:
            frames = program.log.frame_count(ABOUT)
            grab = session.settled(*region, timeout=10) if came and program.log.shows(ABOUT) else behind
        finally:
            os.kill(pid, signal.SIGCONT)
        if not came and not seen and since is not None and frames > since and program.log.shows(ABOUT):
            # Its frames came between the click and the first look: the whole
            # fade ran while this script waited for a core.
            raise Unseen(f"About drew {frames - since} frames of its fade{'-in' if fading_in else '-out'} before "
                         "the first look: the machine was too busy")
        check(came, f"About drew no frame for 10 s in its fade{'-in' if fading_in else '-out'}, which reached "
              f"{[round(p, 2) for p in seen]}")
        check(grab, "the screen did not settle while the program was held still")
        progress = fade_progress(grab, behind, shown)
        seen.append(progress)
        if 0.1 < progress < 0.9:
            return grab, seen
        if (progress >= 0.9) == fading_in:
            # Past the band without a frame in it: how far could the fade have gone since the last look?
            reach = (1 + ran / FADE_TICK_S) * FADE_STEP / FADE_SPAN
            progress_line = [round(p, 2) for p in seen]
            check(reach > 0.8, f"About jumped {'in' if fading_in else 'out'}: frames at {progress_line}, "
                  f"the last {ran:.3f} s after the one before")
            raise Unseen(f"the fade{'-in' if fading_in else '-out'} passed its middle while the program ran "
                         f"{ran:.2f} s between two looks (frames at {progress_line}): the machine was too busy")


def about_fades(session, binary):
    """About fades in and out where the compositor draws no window opacity:
    the screen shows it between the screen behind and its full look, both
    ways, the program held still on each frame so that a busy machine sees
    the frame all the same."""
    with wizard_session(session, binary, learn=False) as (program, wizard):
        session.park_pointer()
        # About opens centred on the output; what is there before it opens.
        width, height = 400, 300
        x, y = (session.width - width) // 2, (session.height - height) // 2
        region = (x, y, width, height)
        behind = session.settled(*region)
        check(behind, "the screen did not settle before About")

        # A first opening shows About's full look, against which each frame's progress is told.
        def full_look():
            # Three grabs alike, with no frame of About's drawn meanwhile: the fade is over.
            frames = program.log.frame_count(ABOUT)
            looks = [session.grab(*region) for _ in range(3)]
            return (looks[0] != behind and looks.count(looks[0]) == 3
                    and program.log.frame_count(ABOUT) == frames and looks[0])

        session.click(wizard.x + STEP_X, wizard.y + ABOUT_ITEM_Y)
        session.park_pointer()
        about = session.window(ABOUT, 5)
        check(about, "About did not open")
        framed_by_sway(session, [MAIN], frameless=[ABOUT])
        check((about["x"], about["y"], about["width"], about["height"]) == region, f"About not centred: {about}")
        shown = wait_for(full_look, 20)
        check(shown, "About did not settle")

        # A click on it fades it out and closes it.
        session.click(x + 200, y + 150)
        session.park_pointer()
        fading_out, out_seen = step_through_fade(session, program, region, behind, shown, fading_in=False)
        check(session.gone(ABOUT, 5), "a click did not close About")

        # Opened again, it fades in to the same look.
        before = program.log.frame_count(ABOUT)
        session.click(wizard.x + STEP_X, wizard.y + ABOUT_ITEM_Y)
        session.park_pointer()
        fading_in, in_seen = step_through_fade(session, program, region, behind, shown, fading_in=True,
                                               since=before)
        again = wait_for(full_look, 20)
        check(again, "About did not settle when opened again")
        if again != shown:
            raise Unseen("About's full look differs between its two openings: one was taken before its fade was "
                         "over on a busy machine")
        print(f"  about_fades: fade-in frames at {[round(p, 2) for p in in_seen]}, "
              f"fade-out at {[round(p, 2) for p in out_seen]}", flush=True)
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            write_png(os.path.join(SHOTS, "about-fading-in.png"), width, height, fading_in)
            write_png(os.path.join(SHOTS, "about-shown.png"), width, height, shown)
            write_png(os.path.join(SHOTS, "about-fading-out.png"), width, height, fading_out)
        session.click(x + 200, y + 150)
        session.park_pointer()
        check(session.gone(ABOUT, 5), "a click did not close About opened again")
        program.attached(ABOUT)
        # A fade is many steps: a warning for each would bury anything worth saying.
        said = program.messages()
        repeated = sorted({line for line in said if said.count(line) > 1})
        check(not repeated, f"the program said {len(said)} lines, over and over: {repeated}")


def redirect_dialog(session, binary):
    """The redirect dialog opens attached to the main window, takes over the
    Refresh page's address, and Esc closes it."""
    with wizard_session(session, binary) as (program, wizard):
        wizard.go("Refresh")
        wizard.click_page(*REFRESH_URL)
        session.type("https://example.org/a'b")
        wizard.click_page(*JAVASCRIPT)
        dialog = session.window(REDIRECT, 3)
        check(dialog, "the redirect dialog did not open")
        check(dialog["focused"], "the redirect dialog opened without the keyboard focus")
        framed_by_sway(session, [REDIRECT, MAIN])
        program.attached(REDIRECT)
        session.key("ctrl+a", "ctrl+c")  # the dialog opens with the focus on its script
        script = wait_for(lambda: b"location" in session.clipboard() and session.clipboard(), 3)
        check(script and b"location.replace('https://example.org/a\\\\x27b')" in script, f"script: {script!r}")
        session.key("Escape")
        check(session.gone(REDIRECT, 3), "Esc did not close the redirect dialog")


def modal_survives_a_click_behind(session, binary):
    """A click on the main window while the redirect dialog is open changes
    nothing there, and leaves the dialog open and answering its keys: the
    keyboard comes back to it, and Esc closes it. Sway 1.7 keeps no window
    above the one it is attached to, and raises nothing it focuses on a
    program's request, so where the dialog stands is the compositor's; that
    is told, not checked."""
    with wizard_session(session, binary) as (program, wizard):
        wizard.go("Refresh")
        wizard.click_page(*JAVASCRIPT)
        dialog = session.window(REDIRECT, 3)
        check(dialog, "the redirect dialog did not open")
        step_x, step_y = wizard.step(PAGES.index("Keywords"))
        inside = (dialog["x"] <= step_x < dialog["x"] + dialog["width"]
                  and dialog["y"] <= step_y < dialog["y"] + dialog["height"])
        check(not inside, f"the dialog covers the Keywords step: {dialog}")
        session.click(step_x, step_y)
        session.park_pointer()
        check(REDIRECT in session.windows(), "a click on the main window closed the dialog")
        # The compositor gives the keyboard to the window clicked; the program must ask for it back.
        focused = wait_for(lambda: session.windows().get(REDIRECT, {}).get("focused"), 3)
        windows = session.windows()
        main, dialog = windows.get(MAIN), windows.get(REDIRECT)
        place = "on top" if not main["floating"] or dialog["stack"] > main["stack"] else "behind the main window"
        session.key("Escape")
        keys_read(program, KEY_ESC, 1, "Esc after the click")
        closed = session.gone(REDIRECT, 3)
        check(focused and closed, f"after a click on the main window the dialog ({place}) "
              + ("got the keyboard back" if focused else "never got the keyboard back")
              + (" and Esc closed it" if closed else " and Esc did not close it"))
        check(wizard.shows("Refresh"), f"the click behind the dialog changed the page to {wizard.page()}")


SCENARIOS = [first_run, page_switching, typing_with_completion, copy_byte_for_byte, about_fades, redirect_dialog,
             modal_survives_a_click_behind]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    binary, wlinput = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = missing_tools(wlinput)
    if missing:
        print("missing tools:", ", ".join(missing))
        return 77
    chosen = [s for s in SCENARIOS if len(sys.argv) == 3 or s.__name__ in sys.argv[3:]]
    outcomes = []

    def attempt(scenario, again):
        session = None

        def body():
            nonlocal session
            session = Session(wlinput)
            session.scenario = scenario.__name__
            scenario(session, binary)

        def close():
            if session:
                session.close()

        return run_one(scenario.__name__, body, close, again)

    for scenario in chosen:
        outcomes.append(run_again(scenario.__name__, lambda again, s=scenario: attempt(s, again)))
    passed = outcomes.count(True)
    failed = len(outcomes) - passed
    print(f"wayland: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
