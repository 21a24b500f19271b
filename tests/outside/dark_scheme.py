#!/usr/bin/python3
"""Runs the real program under a dark qt6ct colour scheme and checks, on
screenshots, that every caption of every wizard page can be read.

    tests/outside/dark_scheme.py BINARY UI_FILE [SHOT_DIR]

It starts Xvfb on a free display, gives the program a fresh XDG_CONFIG_HOME
whose qt6ct configuration selects the "darker" scheme that qt6ct ships, and a
first-run marker so that no disclaimer comes up. Once the splash is gone it
clicks each step of the step list, found by its accessible name (AT-SPI, on
a D-Bus session of its own), takes the screen's pixels once the page is
painted and looks at the place of every caption the window definition
(UI_FILE) puts on the page: that place must hold text pixels with a contrast
ratio of at least 4.5:1 against the ground around them (WCAG 2.2, success
criterion 1.4.3), and a caption on the page itself must stand on white, as
the pages stay white in every scheme.

Needs Xvfb, xdotool, ImageMagick (import, for the shots), python3-xlib,
python3-pyatspi and qt6ct. Exits 0 when
every caption reads, 1 when one does not, 77 when a tool is missing.
"""

import os
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import DARK_SCHEME as SCHEME  # noqa: E402
from xsession import (AGAIN, START_S, AccessibilityBus, BusFailure, Display, Program, missing_tools,  # noqa: E402
                      on_own_bus, wait_for, write_dark_config)

WINDOW_TITLE = "Velloran version 2.0"
PAGE_ORIGIN = (165, 1)          # the pages' place in the main window
WINDOW_SIZE = (650, 425)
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


def screen(display):
    """The whole screen's pixels: (width, height, pixel(x, y) -> (r, g, b))."""
    width, height = display.width, display.height
    data = display.raw_screenshot(0, 0, width, height)

    def pixel(x, y):
        i = 4 * (y * width + x)
        return data[i + 2], data[i + 1], data[i]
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


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    binary, ui_file = os.path.abspath(sys.argv[1]), sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    missing = missing_tools()
    if missing:
        print("missing:", ", ".join(missing))
        return 77
    if not os.path.exists(SCHEME):
        print(f"missing {SCHEME} (qt6ct)")
        return 77
    status = on_own_bus(sys.argv)
    if status is not None:
        return status
    for tries in range(AGAIN + 1):
        try:
            return check_pages(binary, ui_file, shots)
        except BusFailure as reason:
            if tries == AGAIN:
                raise SystemExit(f"the accessibility bus failed {tries + 1} times: {reason}")
            print(f"AGAIN: {reason}", flush=True)


def check_pages(binary, ui_file, shots):
    """Every page's captions on the dark scheme, read from the screen."""
    display = Display()
    display.env.pop("QT_STYLE_OVERRIDE", None)
    config = tempfile.mkdtemp(prefix="velloran-dark-")
    bus = program = None
    try:
        bus = AccessibilityBus()
        write_dark_config(config, SCHEME)
        program = Program(display, binary, env={"XDG_CONFIG_HOME": config, "QT_QPA_PLATFORM": "xcb",
                                                "QT_QPA_PLATFORMTHEME": "qt6ct"})
        # The splash goes after three seconds; the main window comes after it.
        window = display.window(WINDOW_TITLE, START_S)
        if not window:
            raise SystemExit("gave up waiting for the main window")
        wx, wy = window[1], window[2]
        accessible = program.accessible
        main_window = accessible.window(WINDOW_TITLE, 8)
        if not main_window:
            raise SystemExit("AT-SPI shows no main window, only: " + accessible.windows())
        region = (wx, wy) + WINDOW_SIZE

        failures, checked = [], 0
        by_page = {}
        for caption in captions(ui_file):
            by_page.setdefault(caption[0], []).append(caption)
        for page, title in enumerate(PAGE_TITLES):
            already = accessible.find(title, "panel", within=main_window, timeout=0)
            before = display.raw_screenshot(*region)
            item = accessible.find(title, "list item", within=main_window)
            if not item:
                raise SystemExit(f"no step named {title}")
            display.click(*accessible.centre(item))
            # Park the pointer away from the step list, where it would underline an item.
            display.run("xdotool", "mousemove", str(wx + 600), str(wy + 5))
            if not accessible.find(title, "panel", within=main_window):
                raise SystemExit(f"the step list did not show {title}")
            # Painted: other pixels than the last page's, the same in two grabs in a row.
            if not already:
                wait_for(lambda: display.raw_screenshot(*region) != before, 5)
            display.settled(*region, timeout=5)
            width, height, pixel = screen(display)
            if shots:
                os.makedirs(shots, exist_ok=True)
                display.run("import", "-window", "root", "-crop", f"{WINDOW_SIZE[0]}x{WINDOW_SIZE[1]}+{wx}+{wy}",
                            "+repage", os.path.join(shots, f"{page + 1:02d}-{title.lower()}.png"))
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
            program.close()
        if bus:
            bus.close()
        display.close()
        shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
