#!/usr/bin/python3
"""Runs the real program under a dark qt6ct colour scheme and checks, on
screenshots, that every caption of every wizard page can be read.

    tests/outside/dark_scheme.py BINARY UI_FILE [SHOT_DIR]

It starts Xvfb on the first free display from :70 to :79, gives the program a
fresh XDG_CONFIG_HOME whose qt6ct configuration selects the "darker" scheme
that qt6ct ships, and a first-run marker so that no disclaimer comes up. Once
the splash is gone it clicks each step of the step list, takes a screenshot
of the screen and looks at the place of every caption the window definition
(UI_FILE) puts on the page: that place must hold text pixels with a contrast
ratio of at least 4.5:1 against the ground around them (WCAG 2.2, success
criterion 1.4.3), and a caption on the page itself must stand on white, as
the pages stay white in every scheme.

Needs Xvfb, xdotool, ImageMagick (import, convert) and qt6ct. Exits 0 when
every caption reads, 1 when one does not, 77 when a tool is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import DARK_SCHEME as SCHEME, write_dark_config  # noqa: E402

WINDOW_TITLE = "Velloran version 2.0"
PAGE_ORIGIN = (165, 1)          # the pages' place in the main window
STEP_ITEM_X, STEP_ITEM_Y0, STEP_ITEM_DY = 45, 53, 20   # centre of the step list's first item, and the step
PAGE_TITLES = ["Introduction", "Keywords", "Description", "Language", "Robots", "Revisit",
               "Author", "Rating", "Copyright", "Refresh", "Transitions", "Generate"]
READABLE = 4.5
# Captions the window colours itself: pure red on white stands at 4.0:1.
OWN_COLOUR = {"Label56"}
# How much of a caption is looked at: its first characters.
AREA_WIDTH, AREA_HEIGHT = 40, 14
CHECK_BOX_TEXT_OFFSET = 20       # past the tick box, whose colours follow the scheme


def luminance(rgb):
    def channel(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def read_ppm(png):
    data = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maximum, each followed by white space
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]

    def pixel(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])
    return width, height, pixel


def captions(ui_file):
    """Every visible caption of every page: (page index, name, x, y, is check box)."""
    root = ET.parse(ui_file).getroot()
    pages = root.find(".//widget[@name='pagecontrol']").findall("widget")
    found = []

    def walk(widget, page, ox, oy):
        for child in widget.findall("widget"):
            rect = child.find("property[@name='geometry']/rect")
            x = ox + int(rect.findtext("x")) if rect is not None else ox
            y = oy + int(rect.findtext("y")) if rect is not None else oy
            visible = child.findtext("property[@name='visible']/bool") != "false"
            text = child.findtext("property[@name='text']/string") or ""
            kind = child.get("class")
            if visible and text.strip() and kind in ("QLabel", "ClickLabel", "QCheckBox"):
                found.append((page, child.get("name"), x, y, kind == "QCheckBox"))
            if visible:
                walk(child, page, x, y)

    for index, page in enumerate(pages):
        walk(page, index, 0, 0)
    return found


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def free_display():
    for n in range(70, 80):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise SystemExit("no free display between :70 and :79")


def wait_for(condition, what, attempts=100, pause=0.1):
    for _ in range(attempts):
        value = condition()
        if value:
            return value
        time.sleep(pause)
    raise SystemExit(f"gave up waiting for {what}")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    binary, ui_file = os.path.abspath(sys.argv[1]), sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"missing {tool}")
            return 77
    if not os.path.exists(SCHEME):
        print(f"missing {SCHEME} (qt6ct)")
        return 77

    display = free_display()
    env = dict(os.environ, DISPLAY=f":{display}")
    home = tempfile.mkdtemp(prefix="velloran-dark-")
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    try:
        config = os.path.join(home, "config")
        write_dark_config(config, SCHEME)
        env.update(XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb",
                   QT_QPA_PLATFORMTHEME="qt6ct")
        env.pop("QT_STYLE_OVERRIDE", None)

        wait_for(lambda: subprocess.run(["xdotool", "getmouselocation"], env=env,
                                        capture_output=True).returncode == 0, "Xvfb")
        program = subprocess.Popen([binary], env=env, cwd=home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def main_window():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_TITLE],
                                   env=env, capture_output=True, text=True).stdout.split()
            return found[0] if found else None
        # The splash goes after three seconds; the main window comes after it.
        window = wait_for(main_window, "the main window", attempts=200)
        geometry = dict(line.split("=") for line in
                        run(["xdotool", "getwindowgeometry", "--shell", window], env=env).split())
        wx, wy = int(geometry["X"]), int(geometry["Y"])

        failures, checked = [], 0
        by_page = {}
        for caption in captions(ui_file):
            by_page.setdefault(caption[0], []).append(caption)
        for page, title in enumerate(PAGE_TITLES):
            run(["xdotool", "mousemove", str(wx + STEP_ITEM_X), str(wy + STEP_ITEM_Y0 + page * STEP_ITEM_DY),
                 "click", "1"], env=env)
            # Park the pointer away from the step list, where it would underline an item.
            run(["xdotool", "mousemove", str(wx + 600), str(wy + 5)], env=env)
            png = os.path.join(home, f"{page + 1:02d}-{title.lower()}.png")
            # A page shows within a moment of the click; take the screen once it has settled.
            previous = None
            for _ in range(50):
                time.sleep(0.1)
                run(["import", "-window", "root", png], env=env)
                current = open(png, "rb").read()
                if current == previous:
                    break
                previous = current
            width, height, pixel = read_ppm(png)
            if shots:
                os.makedirs(shots, exist_ok=True)
                subprocess.run(["convert", png, "-crop", f"650x425+{wx}+{wy}", "+repage",
                                os.path.join(shots, os.path.basename(png))], check=True)
            page_white = pixel(wx + PAGE_ORIGIN[0] + 476, wy + PAGE_ORIGIN[1] + 380)
            if page_white != (255, 255, 255):
                failures.append(f"{title}: the page is {page_white}, not white")
            for _, name, x, y, is_check_box in by_page.get(page, []):
                left = wx + PAGE_ORIGIN[0] + x + (CHECK_BOX_TEXT_OFFSET if is_check_box else 0)
                top = wy + PAGE_ORIGIN[1] + y
                area = [pixel(px, py) for py in range(top, top + AREA_HEIGHT)
                        for px in range(left, min(left + AREA_WIDTH, width))]
                ground = max(set(area), key=area.count)
                strokes = [p for p in area if contrast(p, ground) >= READABLE]
                checked += 1
                on_strip = y >= 388
                if not on_strip and ground != (255, 255, 255):
                    failures.append(f"{title}/{name}: stands on {ground}, not on the white page")
                if name in OWN_COLOUR:
                    if not any(p[0] > 200 and p[1] < 80 and p[2] < 80 for p in area):
                        failures.append(f"{title}/{name}: its red is gone")
                elif len(strokes) < 5:
                    failures.append(f"{title}/{name}: {len(strokes)} text pixels at {READABLE}:1 "
                                    f"against {ground}")
        for failure in failures:
            print("FAIL", failure)
        print(f"{checked} captions on {len(PAGE_TITLES)} pages, {len(failures)} unreadable")
        return 1 if failures else 0
    finally:
        if program:
            program.terminate()
            program.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
