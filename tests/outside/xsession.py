"""The real program on a display of its own, driven and read only from outside.

Input goes through the X server (xdotool uses the XTEST extension, as a
keyboard and a mouse would); results are read from outside: the clipboard
through the X selection (xclip), windows, their properties and geometry and
the screen's pixels straight from the X server (python3-xlib), the process's
exit status and files. A thread of its own hears the X server's events from
the moment the display starts, so a change that comes and goes while the
test is busy elsewhere (a fade's steps, a window shown for a moment) is on
record all the same. Controls are found where a screen reader finds them,
by their accessible names over AT-SPI (python3-pyatspi), on a D-Bus session
with the accessibility bus that the scenarios run inside.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

TOOLS = ["Xvfb", "xdotool", "xclip", "import", "xcompmgr", "setxkbmap", "dbus-run-session"]
A11Y_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Set in the environment of the run inside the D-Bus session of its own.
INSIDE_BUS = "VELLORAN_OUTSIDE_BUS"
# How long the program may take to show a window of its start (the splash,
# the disclaimer, the main window): a cold start on a busy machine (libraries,
# fonts, its calls to the buses) takes many seconds, where a quiet one takes one.
START_S = 60.0
# What the program needs to put itself on the accessibility bus.
ACCESSIBLE_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1", "NO_AT_BRIDGE": "0"}


class Failure(Exception):
    """A check that did not hold: the scenario fails with its message."""


class Skipped(Exception):
    """What the scenario needs is not there on this machine (root, a user to
    run as): it is not run, and says why."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def missing_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.path.exists(A11Y_LAUNCHER):
        missing.append(A11Y_LAUNCHER)
    for module, package in (("Xlib", "python3-xlib"), ("pyatspi", "python3-pyatspi")):
        try:
            __import__(module)
        except ImportError:
            missing.append(package)
    return missing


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


def read_property(window, atom):
    """A window's property: text, or a list of numbers; None where it has none or is gone."""
    from Xlib import X, error
    try:
        prop = window.get_full_property(atom, X.AnyPropertyType)
    except error.XError:
        return None
    if prop is None:
        return None
    return prop.value.decode("utf-8", "replace") if prop.format == 8 else list(prop.value)


def window_name(window, atoms):
    """The first of the name properties (atoms) a window has."""
    for atom in atoms:
        value = read_property(window, atom)
        if value:
            return value
    return None


class XWatch:
    """What the X server tells of the windows under the root, written down by a
    thread of its own the moment it is told: each window created, mapped,
    unmapped, moved or destroyed, each value a watched property takes, and
    the program's answers to our pings.

    A new window's property changes are asked for as soon as it is created,
    before its program can show it; a property's event carries no value, so
    the value is read at once, which a busy test would never manage between
    two of a fade's steps."""

    def __init__(self, name, properties):
        from Xlib import X, display as xdisplay
        self.X = X
        self.connection = xdisplay.Display(name)
        self.root = self.connection.screen().root
        self.watched = {self.connection.intern_atom(p): p for p in properties}
        self.names = [self.connection.intern_atom(n) for n in ("_NET_WM_NAME", "WM_NAME")]
        self.ping = self.connection.intern_atom("_NET_WM_PING")
        self.history = []
        # Structure: the program's answers to a ping come to the root with that mask.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        for child in self.root.query_tree().children:
            self._watch(child)
        self.connection.sync()
        self.thread = threading.Thread(target=self._listen, daemon=True)
        self.thread.start()

    def _note(self, kind, wid, detail=None):
        # Appending to a list is atomic; readers take copies.
        self.history.append((time.monotonic(), kind, wid, detail))

    def _watch(self, window):
        from Xlib import error
        window.change_attributes(event_mask=self.X.PropertyChangeMask, onerror=error.CatchError())
        # Whatever was set before the selection took effect.
        for atom, name in self.watched.items():
            value = read_property(window, atom)
            if value is not None:
                self._note("property", window.id, (name, value))

    def _listen(self):
        X = self.X
        while True:
            try:
                event = self.connection.next_event()
            except Exception:  # the server has gone: the display is closing
                return
            if event.type == X.CreateNotify:
                self._watch(event.window)
                self._note("create", event.window.id)
            elif event.type == X.MapNotify:
                self._note("map", event.window.id, window_name(event.window, self.names))
            elif event.type == X.UnmapNotify:
                self._note("unmap", event.window.id)
            elif event.type == X.DestroyNotify:
                self._note("destroy", event.window.id)
            elif event.type == X.ConfigureNotify:
                self._note("configure", event.window.id, (event.x, event.y, event.width, event.height))
            elif event.type == X.PropertyNotify and event.atom in self.watched:
                value = read_property(event.window, event.atom) if event.state == X.PropertyNewValue else None
                self._note("property", event.window.id, (self.watched[event.atom], value))
            elif event.type == X.ClientMessage and event.data[1][0] == self.ping:
                self._note("pong", event.data[1][3])

    def since(self, mark=0):
        """The record from a mark (a length of the record taken before) on."""
        return list(self.history[mark:])

    def values(self, wid, name, mark=0):
        """The values a watched property of a window took, in order."""
        return [detail[1] for _, kind, w, detail in self.since(mark)
                if kind == "property" and w == int(wid) and detail[0] == name]


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, width=1024, height=768, watched=("_NET_WM_WINDOW_OPACITY",)):
        from Xlib import display as xdisplay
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
        # Our own connection for looking, the watch's for listening: a
        # connection is not to be shared between threads.
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.watch = XWatch(self.name, watched)
        self.pings = 0

    def atom(self, name):
        return self.x.intern_atom(name)

    def run(self, *args, check=True, input=None):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, input=input,
                              timeout=30).stdout

    def start_compositor(self):
        self.compositor = subprocess.Popen(["xcompmgr"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        # The compositor announces itself by taking this selection.
        selection = self.atom("_NET_WM_CM_S0")
        owner = lambda: getattr(self.x.get_selection_owner(selection), "id", 0)  # noqa: E731
        if not wait_for(owner, 10):
            raise RuntimeError("the compositor did not start")

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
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

    def sync(self, wid, timeout=10.0):
        """Returns once the program that owns the window has handled all the
        input sent to it before: it answers a _NET_WM_PING when it reads it,
        in the order of its other events, and a second ping is read only in
        a later turn of its event loop, after the input read with the first
        has reached its widgets."""
        from Xlib import X
        from Xlib.protocol import event
        for _ in range(2):
            self.pings += 1
            mark = self.pings
            window = self.x.create_resource_object("window", int(wid))
            message = event.ClientMessage(window=window, client_type=self.atom("WM_PROTOCOLS"),
                                          data=(32, [self.atom("_NET_WM_PING"), X.CurrentTime, int(wid), mark, 0]))
            window.send_event(message, event_mask=0)
            self.x.flush()
            answered = wait_for(lambda: any(kind == "pong" and w == mark for _, kind, w, _ in self.watch.since()),
                                timeout, 0.005)
            if not answered:
                return False
        return True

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

    def _top_levels(self):
        from Xlib import X, error
        for child in self.root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable:
                    yield child
            except error.XError:  # gone between the listing and this look
                continue

    def windows(self):
        """Viewable top-level windows with a name: {name: (id, x, y, width, height)}."""
        found = {}
        for window in self._top_levels():
            name = window_name(window, (self.atom("_NET_WM_NAME"), self.atom("WM_NAME")))
            geometry = self.geometry(window.id)
            if name and geometry:
                found[name] = (window.id,) + geometry
        return found

    def named(self, name):
        """How many viewable top-level windows have this name: a dialog may share its owner's."""
        atoms = (self.atom("_NET_WM_NAME"), self.atom("WM_NAME"))
        return sum(1 for window in self._top_levels()
                   if window_name(window, atoms) == name and self.geometry(window.id))

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen; None once it is gone."""
        from Xlib import error
        window = self.x.create_resource_object("window", int(wid))
        try:
            size = window.get_geometry()
            place = self.root.translate_coords(window, 0, 0)
        except error.XError:
            return None
        return place.x, place.y, size.width, size.height

    def window(self, name, timeout=5.0):
        return wait_for(lambda: self.windows().get(name), timeout)

    def gone(self, name, timeout=5.0):
        return wait_for(lambda: name not in self.windows(), timeout)

    def mapped_windows(self):
        """Ids of every viewable window directly under the root, named or not (popups included)."""
        return [window.id for window in self._top_levels()]

    def ever_mapped(self, name, mark=0):
        """Whether a window of that name was shown at any time since the mark, however briefly."""
        return any(kind == "map" and detail == name for _, kind, _, detail in self.watch.since(mark))

    def prop(self, wid, name):
        """A property's value (text, or a list of numbers); None where the window has none."""
        return read_property(self.x.create_resource_object("window", int(wid)), self.atom(name))

    def raw_screenshot(self, x, y, width, height):
        """The screen's pixels in a rectangle as the server keeps them (four bytes
        a pixel, blue first), cheap to compare."""
        from Xlib import X
        return self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data

    def screenshot(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        data = self.raw_screenshot(x, y, width, height)
        return [[(data[i + 2], data[i + 1], data[i]) for i in range(r * width * 4, (r + 1) * width * 4, 4)]
                for r in range(height)]

    def settled(self, x, y, width, height, timeout=3.0):
        """Waits until two grabs of the rectangle in a row are the same: what
        was asked for has been painted."""
        last = [None]

        def same():
            now = self.raw_screenshot(x, y, width, height)
            stable, last[0] = now == last[0], now
            return stable

        return wait_for(same, timeout, 0.05)


def pump():
    """Lets the accessibility bus deliver what is pending (events, and the
    changes that keep AT-SPI's cache true)."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def showing(node):
    import pyatspi
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # gone while we looked
        return False


def walk(node, depth=0, only_showing=False):
    yield node, depth
    for child in children(node):
        if child is not None and (not only_showing or showing(child)):
            yield from walk(child, depth + 1, only_showing)


def find(root, predicate, only_showing=False):
    for node, _ in walk(root, only_showing=only_showing):
        try:
            if predicate(node):
                return node
        except Exception:
            continue
    return None


# Roles that share their name with the control they stand for: the prompts
# carry their editor's name, a page its step's.
NOT_CONTROLS = ("label", "panel", "image")


class Accessible:
    """The program as a screen reader finds it: where a control of a given name stands."""

    # How long from its start the program may take to be listed on the bus: on
    # a busy machine its start-up's calls to the buses, and the registry's
    # answer to them, take many seconds.
    REGISTERED_S = 60.0

    def __init__(self, pid):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        self.started = time.monotonic()
        self.listed_after = None

    def application(self):
        pump()
        for app in children(self.pyatspi.Registry.getDesktop(0)):
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def registered(self):
        """Waits until the program is on the accessibility bus: the registry
        lists it and AT-SPI shows its application. Not there by the deadline,
        it raises BusFailure with what the bus and its processes say."""
        if self.listed_after is not None:
            return
        bus = AccessibilityBus.current
        deadline = self.started + self.REGISTERED_S
        if not wait_for(lambda: (bus is None or bus.listed(self.pid)) and self.application(),
                        max(0.0, deadline - time.monotonic()), 0.1):
            raise BusFailure(f"the program is not on the accessibility bus {self.REGISTERED_S:.0f} s after its start: "
                             + (bus.state(self.pid) if bus else "no bus of ours"))
        self.listed_after = time.monotonic() - self.started
        if self.listed_after > 8:
            print(f"  the program took {self.listed_after:.1f} s to reach the accessibility bus", flush=True)

    def windows(self):
        """The application's windows as AT-SPI shows them, for a failure's message."""
        app = self.application()
        if not app:
            return "no application"
        return ", ".join(f"{n.getRoleName()} {n.name!r}" + (" showing" if showing(n) else "")
                         for n in children(app) if n is not None) or "no windows"

    def window(self, name, timeout=5.0):
        self.registered()

        def look():
            app = self.application()
            return app and find(app, lambda n: n.name == name and showing(n)) if app else None
        return wait_for(look, timeout)

    def find(self, name, role=None, within=None, timeout=5.0):
        """The showing object of that name (and role; else no prompt, page or picture)."""
        def fits(node):
            node_role = node.getRoleName()
            return node.name == name and (node_role == role if role else node_role not in NOT_CONTROLS)

        def look():
            root = within or self.application()
            return root and find(root, fits, only_showing=True)
        if within is None:
            self.registered()
        return wait_for(look, timeout)

    def extents(self, node):
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def centre(self, node):
        x, y, width, height = self.extents(node)
        return x + width // 2, y + height // 2

    def states(self, node):
        return node.getState()


class BusFailure(Exception):
    """The accessibility bus failed the scenario, not the program: its
    registry gave no answer, or the program's registration never reached it.
    The scenario is run again; the message says what was seen."""


def processes_under(pid):
    """The processes started from pid, and theirs: [(pid, name, state)]."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read()
        except OSError:
            continue
        # The name stands in parentheses and may hold spaces; the fields after it do not.
        name = fields[fields.index("(") + 1:fields.rindex(")")]
        after = fields[fields.rindex(")") + 2:].split()
        parents.setdefault(int(after[1]), []).append((int(entry), name, after[0]))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


class AccessibilityBus:
    """The accessibility bus on the D-Bus session we run in, as a desktop
    session starts it; the programs started on it put themselves on it.

    The bus launcher starts the bus (a dbus-daemon of its own), and that bus
    starts the registry (at-spi2-registryd) when it is first called; what all
    three say goes to a log of the run's own. The bus counts as up once the
    registry answers, which may take many seconds on a busy machine; a
    program counts as on the bus once the registry lists it."""

    REGISTRY = "org.a11y.atspi.Registry"
    ROOT = "/org/a11y/atspi/accessible/root"
    # The one the programs started now report to.
    current = None

    def __init__(self, deadline=60.0):
        from gi.repository import Gio
        # Not bound to a display: the scenarios' displays come and go under it.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        handle, self.log_path = tempfile.mkstemp(prefix="velloran-a11y-", suffix=".log")
        self.log = os.fdopen(handle, "wb")
        self.connection = None
        self.last_error = None
        began = time.monotonic()
        self.launcher = subprocess.Popen([A11Y_LAUNCHER, "--launch-immediately"], env=env, stdout=self.log,
                                         stderr=subprocess.STDOUT)
        address = wait_for(lambda: self.address() or self.launcher.poll() is not None, deadline, 0.05)
        if not isinstance(address, str):
            said = self.state()
            self.close()
            raise RuntimeError(f"the accessibility bus did not start within {deadline:.0f} s: {said}")
        self.started = time.monotonic() - began
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        # Our first call starts the registry; the programs' calls find it running.
        if not wait_for(lambda: self.registry_children() is not None, deadline, 0.1):
            said = self.state()
            self.close()
            raise RuntimeError(f"the accessibility registry did not answer within {deadline:.0f} s: {said}")
        self.answered = time.monotonic() - began
        AccessibilityBus.current = self
        print(f"accessibility bus: up after {self.started:.1f} s, its registry answering after {self.answered:.1f} s",
              flush=True)

    @staticmethod
    def address():
        from gi.repository import Gio, GLib
        try:
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            # No auto-start: the bus we wait for is the one started here.
            reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
        except GLib.Error:
            return None
        return reply.unpack()[0]

    def call(self, name, path, interface, method, args, reply, timeout_ms=5000):
        from gi.repository import Gio, GLib
        try:
            return self.connection.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                                             Gio.DBusCallFlags.NONE, timeout_ms, None).unpack()[0]
        except GLib.Error as error:
            self.last_error = f"{interface}.{method}: {error.message}"
            return None

    def registry_children(self, timeout_ms=5000):
        """The applications the registry lists, as (bus name, path); None where it does not answer."""
        return self.call(self.REGISTRY, self.ROOT, "org.a11y.atspi.Accessible", "GetChildren", None, "(a(so))",
                         timeout_ms)

    def connections_of(self, pid):
        """The program's connections to the accessibility bus, by their unique names."""
        from gi.repository import GLib
        names = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          None, "(as)") or []
        found = []
        for name in names:
            if name.startswith(":") and self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  GLib.Variant("(s)", (name,)), "(u)") == pid:
                found.append(name)
        return found

    def listed(self, pid):
        """Whether the registry lists one of the program's connections."""
        listed = {name for name, _ in self.registry_children() or []}
        return bool(listed & set(self.connections_of(pid)))

    def state(self, pid=None):
        """What the bus's processes are doing and have said, what the registry
        answers, and where the program stands on the bus: for a failure's message."""
        said = []
        status = self.launcher.poll()
        tree = ", ".join(f"{name} {child} ({state})" for child, name, state in processes_under(self.launcher.pid))
        said.append(f"at-spi-bus-launcher {self.launcher.pid} " + ("running" if status is None else
                                                                  f"exited with {status}")
                    + f"; under it: {tree or 'nothing'}")
        if self.connection:
            began = time.monotonic()
            apps = self.registry_children()
            took = time.monotonic() - began
            if apps is None:
                said.append(f"the registry did not answer ({took:.1f} s): {self.last_error}")
            else:
                said.append(f"the registry answered in {took:.1f} s, listing {[name for name, _ in apps]}")
            if pid is not None:
                connections = self.connections_of(pid)
                said.append(f"the program ({pid}) has {connections or 'no connection'} on the bus"
                            + ("" if apps is None or not connections else
                               ", listed by the registry" if set(connections) & {n for n, _ in apps} else
                               ", not listed by the registry"))
        self.log.flush()
        with open(self.log_path, "rb") as log:
            text = log.read().decode("utf-8", "replace").strip()
        said.append("what the bus's processes said: " + (text[-1500:] if text else "nothing"))
        return "; ".join(said)

    def close(self):
        if AccessibilityBus.current is self:
            AccessibilityBus.current = None
        if self.connection:
            try:
                self.connection.close_sync(None)
            except Exception:
                pass
        if self.launcher.poll() is None:
            self.launcher.terminate()
            try:
                self.launcher.wait(5)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
        self.log.close()
        os.unlink(self.log_path)


def on_own_bus(argv):
    """Runs this script again inside a D-Bus session of its own, where the
    accessibility bus can be started; None when it already runs there."""
    if os.environ.get(INSIDE_BUS):
        return None
    return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(argv[0])] + argv[1:],
                          env=dict(os.environ, **{INSIDE_BUS: "1"})).returncode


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
    """The real program, as its own process, with fresh HOME and config folders;
    on the accessibility bus when there is one."""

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
        if os.environ.get(INSIDE_BUS):
            environment.update(ACCESSIBLE_ENV)
        environment.update(env or {})
        self.process = subprocess.Popen([binary], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.accessible = Accessible(self.process.pid) if os.environ.get(INSIDE_BUS) else None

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


class Unseen(Exception):
    """What the check needs to see could not have been seen on this run (the
    machine too busy to look often enough): the scenario is run again."""


# How often a scenario is run again when its check could not be made.
AGAIN = 2


def run_one(name, body, close, again=()):
    """Runs one scenario's body, then close(), and prints "PASS name (time)" or
    "FAIL name: why"; a broken tool or a crash of the harness is a failure
    too. Returns whether it passed; where the body raised one of the kinds in
    again, prints "AGAIN name: why" and returns that exception instead."""
    began = time.monotonic()
    try:
        body()
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
        return True
    except Skipped as why:
        print(f"SKIP {name}: {why}", flush=True)
        return True
    except Failure as failure:
        print(f"FAIL {name}: {failure}", flush=True)
    except (Unseen, BusFailure) as reason:
        if not isinstance(reason, again):
            print(f"FAIL {name}, run {AGAIN + 1} times: {reason}", flush=True)
            return False
        print(f"AGAIN {name} ({time.monotonic() - began:.1f} s): {reason}", flush=True)
        return reason
    except Exception:
        print(f"FAIL {name}: {traceback.format_exc()}", flush=True)
    finally:
        close()
    return False


def run_again(name, attempt, on_again=None):
    """Runs attempt(again) until it passes or fails, at most AGAIN more times
    while it gives an exception of the kinds run again (Unseen, BusFailure);
    on_again(reason) is called before each repeat. Returns whether it passed."""
    for tries in range(AGAIN + 1):
        outcome = attempt((Unseen, BusFailure) if tries < AGAIN else ())
        if outcome is True or outcome is False:
            return outcome
        if on_again:
            on_again(outcome)
    return False


def run_scenarios(label, scenarios, argv, doc, extra_tools=()):
    """Runs each scenario (all, or those named after BINARY) on a display of its
    own under a compositor, inside a D-Bus session with the accessibility bus;
    prints a line each and "LABEL: N passed, N failed". Returns the exit
    status: 0 all passed, 1 one failed, 2 usage, 77 a tool missing."""
    if len(argv) < 2:
        print(doc)
        return 2
    missing = missing_tools() + [tool for tool in extra_tools if shutil.which(tool) is None]
    if missing:
        print("missing tools:", ", ".join(missing))
        return 77
    status = on_own_bus(argv)
    if status is not None:
        return status
    binary = os.path.abspath(argv[1])
    chosen = [s for s in scenarios if len(argv) == 2 or s.__name__ in argv[2:]]
    outcomes = []
    bus = AccessibilityBus()

    def attempt(scenario, again):
        # A scenario may ask for a screen of its own size.
        display = Display(*getattr(scenario, "screen", (1024, 768)))

        def body():
            display.start_compositor()
            display.run("setxkbmap", "-layout", "us", check=False)
            scenario(display, binary)

        return run_one(scenario.__name__, body, display.close, again)

    def renew_bus(reason):
        # A bus whose registry has stopped answering is of no use to the next try.
        nonlocal bus
        if isinstance(reason, BusFailure) and (bus.launcher.poll() is not None or bus.registry_children() is None):
            print("the accessibility bus is started again", flush=True)
            bus.close()
            bus = AccessibilityBus()

    try:
        for scenario in chosen:
            outcomes.append(run_again(scenario.__name__, lambda again, s=scenario: attempt(s, again), renew_bus))
    finally:
        bus.close()
    passed = outcomes.count(True)
    failed = len(outcomes) - passed
    print(f"{label}: {passed} passed, {failed} failed")
    sys.stdout.flush()
    return 0 if failed == 0 else 1
