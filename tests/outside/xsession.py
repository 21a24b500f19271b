"""The real program on a display of its own, driven and read only from outside.

Input goes through the X server (xdotool uses the XTEST extension, as a
keyboard and a mouse would); results are read from outside: the clipboard
through the X selection (xclip), window properties and geometry (xprop,
xwininfo), the process's exit status, files, and screenshots (ImageMagick).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

TOOLS = ["Xvfb", "xdotool", "xclip", "xprop", "xwininfo", "import", "convert", "xcompmgr", "setxkbmap"]


class Failure(Exception):
    """A check that did not hold: the scenario fails with its message."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


DARK_SCHEME = "/usr/share/qt6ct/colors/darker.conf"


def write_dark_config(config, scheme=DARK_SCHEME):
    """A config folder in which qt6ct gives the program its darker scheme, and
    the first-run marker is already there."""
    os.makedirs(os.path.join(config, "qt6ct"), exist_ok=True)
    with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as out:
        out.write("[Appearance]\ncustom_palette=true\n"
                  f"color_scheme_path={scheme}\nstyle=Fusion\nstandard_dialogs=default\n")
    os.makedirs(os.path.join(config, "Velloran"), exist_ok=True)
    open(os.path.join(config, "Velloran", "opened.txt"), "w").close()


def wait_for(condition, timeout=5.0, step=0.02):
    """Polls until condition() gives a true value, and returns it; None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(step)


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.compositor = None

    def run(self, *args, check=True, input=None):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, input=input,
                              timeout=30).stdout

    def start_compositor(self):
        self.compositor = subprocess.Popen(["xcompmgr"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        time.sleep(0.2)

    def close(self):
        for process in (self.compositor, self.server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()

    # Input, through the X server.
    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def park_pointer(self):
        self.run("xdotool", "mousemove", "0", str(self.height - 1))

    # Reading from outside.
    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING", check=False)

    def set_clipboard(self, text):
        # xclip stays to serve the selection until someone else takes it.
        subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], env=self.env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=5)
        # xclip's server takes the clipboard a moment after xclip returns;
        # a copy made in that moment would be taken over by it.
        wait_for(lambda: self.clipboard() == text.encode(), 2)

    def windows(self):
        """Viewable top-level windows with a name: {name: (id, x, y, width, height)}."""
        found = {}
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False).decode()
        for wid in out.split():
            name = self.run("xdotool", "getwindowname", wid, check=False).decode().strip()
            # A window may go between the search and this look.
            geometry = self.geometry(wid)
            if name and geometry:
                found[name] = (wid,) + geometry
        return found

    def geometry(self, wid):
        info = self.run("xwininfo", "-id", str(wid), check=False).decode()
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        try:
            return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                    int(values["Width"]), int(values["Height"]))
        except (KeyError, ValueError):
            return None

    def window(self, name, timeout=5.0):
        return wait_for(lambda: self.windows().get(name), timeout)

    def gone(self, name, timeout=5.0):
        return wait_for(lambda: name not in self.windows(), timeout)

    def mapped_windows(self):
        """Ids of every viewable window directly under the root, named or not (popups included)."""
        tree = self.run("xwininfo", "-root", "-children", check=False).decode()
        ids = []
        for line in tree.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                wid = line.split()[0]
                state = self.run("xwininfo", "-id", wid, check=False).decode()
                if "IsViewable" in state:
                    ids.append(wid)
        return ids

    def prop(self, wid, name):
        out = self.run("xprop", "-id", str(wid), name, check=False).decode().strip()
        if "not found" in out or "no such atom" in out or "=" not in out:
            return None
        return out.split("=", 1)[1].strip()

    def screenshot(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", shot.name)
            data = subprocess.run(["convert", shot.name, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout
        return [[tuple(data[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)]
                for r in range(height)]

    def raw_screenshot(self, x, y, width, height):
        """The same rectangle as PNG bytes, cheap to compare."""
        return self.run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "png:-")

    def settled(self, x, y, width, height, timeout=3.0):
        """Waits until two grabs of the rectangle in a row are the same: what
        was asked for has been painted."""
        last = [None]

        def same():
            now = self.raw_screenshot(x, y, width, height)
            stable, last[0] = now == last[0], now
            return stable

        return wait_for(same, timeout, 0.05)


class ClipboardHolder:
    """A second X client holding the clipboard with its own text, taking it
    back as fast as anyone takes it (clipboard_holder.py)."""

    def __init__(self, display, text):
        self.text = text
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_holder.py")
        self.process = subprocess.Popen([sys.executable, script, text], env=display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        # Starting Python may be slow on a busy machine.
        if self.process.stdout.readline().strip() != "holding":
            self.stop()
            raise RuntimeError("the clipboard holder did not take the clipboard")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Program:
    """The real program, as its own process, with fresh HOME and config folders."""

    def __init__(self, display, binary, marker=False, env=None):
        self.display = display
        self.home = tempfile.mkdtemp(prefix="velloran-home-")
        self.config = os.path.join(self.home, "config")
        os.makedirs(self.config)
        self.marker = os.path.join(self.config, "Velloran", "opened.txt")
        if marker:
            os.makedirs(os.path.dirname(self.marker))
            open(self.marker, "w").close()
        environment = dict(display.env, HOME=self.home, XDG_CONFIG_HOME=self.config,
                           XDG_RUNTIME_DIR=self.home, LC_ALL="C.UTF-8")
        environment.update(env or {})
        self.process = subprocess.Popen([binary], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)

    def exited(self, timeout=5.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def run_scenarios(label, scenarios, argv, doc, extra_tools=()):
    """Runs each scenario (all, or those named after BINARY) on a display of its
    own under a compositor; prints a line each and "LABEL: N passed, N failed".
    Returns the exit status: 0 all passed, 1 one failed, 2 usage, 77 a tool missing."""
    if len(argv) < 2:
        print(doc)
        return 2
    missing = missing_tools() + [tool for tool in extra_tools if shutil.which(tool) is None]
    if missing:
        print("missing tools:", ", ".join(missing))
        return 77
    binary = os.path.abspath(argv[1])
    chosen = [s for s in scenarios if len(argv) == 2 or s.__name__ in argv[2:]]
    passed = failed = 0
    for scenario in chosen:
        # A scenario may ask for a screen of its own size.
        display = Display(*getattr(scenario, "screen", (1024, 768)))
        display.start_compositor()
        display.run("setxkbmap", "-layout", "us", check=False)
        began = time.monotonic()
        try:
            scenario(display, binary)
            passed += 1
            print(f"PASS {scenario.__name__} ({time.monotonic() - began:.1f} s)", flush=True)
        except Failure as failure:
            failed += 1
            print(f"FAIL {scenario.__name__}: {failure}", flush=True)
        except Exception:  # a broken tool or a crash of the harness is a failure too
            failed += 1
            print(f"FAIL {scenario.__name__}: {traceback.format_exc()}", flush=True)
        finally:
            display.close()
    print(f"{label}: {passed} passed, {failed} failed")
    sys.stdout.flush()
    return 0 if failed == 0 else 1
