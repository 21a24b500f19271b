#!/usr/bin/python3
"""Outside-in tests: the real program on Xvfb, input through the X server,
results read from outside (clipboard, window properties, files, exit status,
screenshots).

    tests/outside/outside_in.py BINARY [SCENARIO ...]

Prints one line per scenario and closes with "N passed, N failed". Exits 0
when every scenario passed, 1 when one failed, 77 when a tool is missing.
"""

import contextlib
import os
import shutil
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import START_S, ClipboardHolder, Failure, Program, check, run_scenarios, wait_for  # noqa: E402

MAIN = "Velloran version 2.0"
SPLASH = "Velloran"
DISCLAIMER = "Disclaimer"
ABOUT = "About"
REDIRECT = "Javascript redirect"
SUCCESS = "Success"
NOT_COPIED = "Not copied"
SPLASH_S = 3.0                  # the splash's own tick, counted from its creation

PAGE = (165, 1)                 # a page's place in the main window
TITLE = (5, 8, 150, 30)         # the title picture, on the page
PAGES = ["Introduction", "Keywords", "Description", "Language", "Robots", "Revisit", "Author", "Rating",
         "Copyright", "Refresh", "Transitions", "Generate"]
# The controls used here, by their accessible names.
KEYWORDS = "Type your keywords below"
LANGUAGE = "Select a language below"
REFRESH_URL = "URL:"
REFRESH_DELAY = "Delay:"
JAVASCRIPT = "Javascript alternative"
TRANSENT = "Entrance transition"
GENERATED = "Generated meta tags"
COPY = "Copy to clipboard"
MODERN_TAGS = "Modern tags"
BACK = "Back"
FORWARD = "Forward"
START = "Start"                 # Forward's place on the Introduction page

DEFAULT_BLOCK = (b'<META name="language" content="English">\r\n'
                 b'<META name="robots" content="INDEX, FOLLOW">\r\n'
                 b'<META name="revisit-after" content="14 days">\r\n'
                 b'<META name="rating" content="Safe for kids">\r\n')


def centred(display, geometry):
    _, x, y, width, height = geometry
    return (x, y) == ((display.width - width) // 2, (display.height - height) // 2)


def dark(pixel):
    return sum(pixel) < 3 * 160


class Wizard:
    """The main window, reached from outside: its controls found by their
    accessible names, clicked through the X server."""

    def __init__(self, display, program):
        self.display = display
        self.accessible = program.accessible
        window = display.window(MAIN, START_S)
        check(window, "the main window did not appear")
        self.id, self.x, self.y = window[0], window[1], window[2]
        self.main = self.accessible.window(MAIN, 8)
        check(self.main, f"the program is on the accessibility bus ({self.accessible.listed_after:.1f} s after its "
              f"start), its main window not: AT-SPI shows {self.accessible.windows()}")
        self.titles = None

    def at(self, px, py):
        return self.x + PAGE[0] + px, self.y + PAGE[1] + py

    def control(self, name, role=None):
        node = self.accessible.find(name, role, within=self.main)
        check(node, f"no {role or 'control'} named {name!r} in view")
        return node

    def extents(self, name, role=None):
        return self.accessible.extents(self.control(name, role))

    def click(self, name, role=None):
        self.display.click(*self.accessible.centre(self.control(name, role)))

    def click_step(self, index):
        self.click(PAGES[index], "list item")

    def settings(self, item):
        """Clicks About or Exit in the Settings group."""
        self.click(item, "list item")

    def title_picture(self):
        x, y = self.at(TITLE[0], TITLE[1])
        return self.display.screenshot(x, y, TITLE[2], TITLE[3])

    def show_step(self, index, region=None):
        """Clicks a step and returns once its page is shown and painted: the
        page showing on the accessibility bus, a title picture other than the
        last page's on the screen, and the region (the title picture unless
        told) the same in two grabs in a row."""
        name = PAGES[index]
        already = self.accessible.find(name, "panel", within=self.main, timeout=0)
        before = self.title_picture()
        self.click_step(index)
        check(self.accessible.find(name, "panel", within=self.main), f"the step list did not show {name}")
        # Two pages with one title picture are caught by their callers.
        if not already:
            wait_for(lambda: self.title_picture() != before, 3)
        x, y = self.at(TITLE[0], TITLE[1])
        self.display.settled(*(region or (x, y, TITLE[2], TITLE[3])))

    def learn_titles(self):
        """Each page's title picture, as the step list shows the pages."""
        self.titles = []
        for index in range(len(PAGES)):
            self.show_step(index)
            self.titles.append(self.title_picture())
        check(len({str(t) for t in self.titles}) == len(PAGES), "two pages show the same title picture")

    def page(self):
        picture = self.title_picture()
        for index, title in enumerate(self.titles):
            if title == picture:
                return PAGES[index]
        return None

    def shows(self, name, timeout=5.0):
        """Whether the page's title picture comes up on the screen in time."""
        return wait_for(lambda: self.page() == name, timeout)

    def switch(self, name):
        """Clicks the step of another page and waits until it shows, without
        having learned every page's title first."""
        if self.titles:
            return self.go(name)
        self.click_step(PAGES.index(name))
        check(self.accessible.find(name, "panel", within=self.main), f"the step list did not show {name}")

    def go(self, name):
        self.click_step(PAGES.index(name))
        check(self.shows(name), f"the step list did not show {name}")

    def copy_block(self):
        """Copy to clipboard on the Generate page, the confirmation answered with Return."""
        self.go("Generate")
        self.display.set_clipboard("before")
        self.click(COPY)
        box = self.display.window(SUCCESS, 3)
        check(box, "no confirmation after Copy to clipboard")
        # Return goes to the box only once it has taken the keyboard.
        check(self.display.sync(box[0]), "the confirmation does not answer")
        self.display.key("Return")
        check(self.display.gone(SUCCESS, 3), "Return did not close the confirmation")
        return self.display.clipboard()


def start(display, binary, marker=True, env=None):
    program = Program(display, binary, marker=marker, env=env)
    # The splash's showing is on record even where a busy machine kept us
    # from looking before its tick took it away.
    check(wait_for(lambda: display.ever_mapped(SPLASH), START_S), "no splash")
    splash = display.windows().get(SPLASH)
    if marker and splash:
        display.click(splash[1] + 200, splash[2] + 150)
    return program


@contextlib.contextmanager
def wizard_session(display, binary, learn=True, env=None):
    """The program past its splash (the marker in place), its main window reached."""
    program = start(display, binary, env=env)
    try:
        wizard = Wizard(display, program)
        if learn:
            wizard.learn_titles()
        yield program, wizard
    finally:
        program.close()


# --- Scenarios -------------------------------------------------------------

def first_run(display, binary):
    """Splash, Esc ignored, disclaimer, Return in its text ignored, accept by keyboard, marker written."""
    program = start(display, binary, marker=False)
    try:
        splash = display.window(SPLASH)
        check(centred(display, splash), f"splash not centred: {splash[1:]}")
        display.key("Escape")
        # Once the splash has answered our pings, its Esc has been handled.
        check(display.sync(splash[0]), "the splash does not answer")
        check(SPLASH in display.windows() and MAIN not in display.windows(), "Esc closed the splash")
        disclaimer = display.window(DISCLAIMER, START_S)
        check(disclaimer, "no disclaimer on a first run")
        check(centred(display, disclaimer), f"disclaimer not centred: {disclaimer[1:]}")
        check(display.prop(disclaimer[0], "_NET_WM_ICON") is None, "the disclaimer's frame carries an icon")
        # Return in the text does nothing.
        dialog = program.accessible.window(DISCLAIMER)
        check(dialog, "the disclaimer is not on the accessibility bus")
        text = program.accessible.find(DISCLAIMER, "text", within=dialog)
        check(text, "the disclaimer shows no text")
        display.click(*program.accessible.centre(text))
        display.key("Return")
        check(display.sync(disclaimer[0]), "the disclaimer does not answer")
        check(DISCLAIMER in display.windows(), "Return in the disclaimer's text closed it")
        check(not os.path.exists(program.marker), "Return in the text wrote the marker")
        # Back to "I understand" with Shift+Tab; Return presses it.
        display.key("shift+Tab")
        display.key("Return")
        check(display.gone(DISCLAIMER), "Return on I understand did not accept")
        main = display.window(MAIN, START_S)
        check(main and centred(display, main), f"main window missing or not centred: {main}")
        check(os.path.isfile(program.marker) and os.path.getsize(program.marker) == 0, "no empty marker")
    finally:
        program.close()


def refusing_ends(display, binary):
    """Exit on the disclaimer ends the program with status 0, nothing written, no main window."""
    program = start(display, binary, marker=False)
    try:
        disclaimer = display.window(DISCLAIMER, START_S)
        check(disclaimer, "no disclaimer")
        display.key("Tab", "Tab", "space")  # I understand -> text -> Exit
        check(program.exited(5) == 0, "Exit did not end the program with status 0")
        check(not os.path.exists(program.marker), "Exit wrote the marker")
    finally:
        program.close()


def second_start_and_exit(display, binary):
    """With the marker, no disclaimer, not even at the splash's own tick; the
    Settings group's Exit ends with status 0."""
    with wizard_session(display, binary, learn=False) as (program, wizard):
        # The tick counts from the splash's creation, which came before its showing.
        shown = [t for t, kind, _, name in display.watch.since() if kind == "map" and name == SPLASH]
        check(shown, "the splash's showing is not on record")
        wait_for(lambda: time.monotonic() >= shown[0] + SPLASH_S, SPLASH_S + 1)
        # The tick is due; once the program has answered, it has been handled.
        check(display.sync(wizard.id), "the main window does not answer")
        check(DISCLAIMER not in display.windows() and not display.ever_mapped(DISCLAIMER),
              "the disclaimer came although the marker exists")
        wizard.settings("Exit")
        check(program.exited(5) == 0, "Exit did not end the program with status 0")


def page_switching(display, binary):
    """Buttons, step list, Ctrl+Tab and Ctrl+Shift+Tab, with the focus in each kind of editor."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Introduction")
        wizard.click(START)  # Start stands in Forward's place
        check(wizard.shows("Keywords"), "Start did not show Keywords")
        wizard.click(FORWARD)
        check(wizard.shows("Description"), "Forward did not show Description")
        wizard.click(BACK)
        check(wizard.shows("Keywords"), "Back did not show Keywords")
        # The focus in a text box, a list, a spin editor, a button; both directions.
        for page, spot in [("Keywords", KEYWORDS), ("Language", LANGUAGE), ("Refresh", REFRESH_DELAY),
                           ("Generate", COPY)]:
            wizard.go(page)
            if page != "Generate":
                wizard.click(spot)
            else:
                display.key("Tab")  # the focus onto the page without pressing anything
            index = PAGES.index(page)
            display.key("ctrl+Tab")
            check(wizard.shows(PAGES[(index + 1) % 12]), f"Ctrl+Tab from {page}: {wizard.page()}")
            display.key("ctrl+shift+Tab")
            check(wizard.shows(page), f"Ctrl+Shift+Tab back to {page}: {wizard.page()}")
            display.key("ctrl+shift+Tab")
            check(wizard.shows(PAGES[(index - 1) % 12]), f"Ctrl+Shift+Tab from {page}: {wizard.page()}")
            display.key("ctrl+Tab")


def typing_and_copying(display, binary):
    """Text box, list completion, spin editor, the transition list's drop-down; both copies byte for byte."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click(KEYWORDS)
        display.type("golf, tennis")
        # Modifier combinations and stray keys lose nothing and crash nothing.
        display.key("ctrl+alt+x", "ctrl+alt+shift+F5", "ctrl+shift+Escape", "Menu", "Escape")
        # A dead key composes with the next one, as on an international layout.
        display.type(" ")
        display.run("setxkbmap", "-layout", "us", "-variant", "intl")
        display.key("dead_acute", "e")
        display.run("setxkbmap", "-layout", "us")

        wizard.go("Language")
        wizard.click(LANGUAGE)
        display.key("ctrl+a")
        display.type("F")
        display.key("ctrl+c")
        check(wait_for(lambda: display.clipboard() == b"innish", 2), f"F completed to {display.clipboard()!r}")
        display.type("r")
        display.key("ctrl+c")
        check(wait_for(lambda: display.clipboard() == b"ench", 2), f"Fr completed to {display.clipboard()!r}")

        wizard.go("Refresh")
        wizard.click(REFRESH_URL)
        display.type("next.html")
        wizard.click(REFRESH_DELAY)
        display.key("ctrl+a")
        display.type("12345x")
        display.key("Tab")

        wizard.go("Transitions")
        before = set(display.mapped_windows())
        wizard.click(TRANSENT)
        display.key("ctrl+a")
        display.type("1")
        check(wait_for(lambda: set(display.mapped_windows()) - before, 2), "transent did not drop down on typing")
        display.type("2")
        display.key("Escape")  # closes the list, keeps the text
        check(wait_for(lambda: not (set(display.mapped_windows()) - before), 2), "Esc did not close the list")
        display.key("ctrl+a", "ctrl+c")
        check(wait_for(lambda: display.clipboard() == b"12 - Random dissolve", 2),
              f"transent reads {display.clipboard()!r}")

        block = wizard.copy_block()
        expected = ('<META HTTP-EQUIV="Refresh" content="9999;URL=next.html">\r\n'
                    '<META name="keywords" content="golf, tennis é">\r\n'
                    '<META name="language" content="French">\r\n'
                    '<META name="robots" content="INDEX, FOLLOW">\r\n'
                    '<META name="revisit-after" content="14 days">\r\n'
                    '<META name="rating" content="Safe for kids">\r\n').encode()
        check(block.startswith(expected), f"block: {block!r}")
        check(block.endswith(b'<META http-equiv="Page-Enter" content="revealTrans(Transition=12,Duration=1.000)">\r\n'),
              f"no entrance transition 12 in {block!r}")
        # The area's own copy gives exactly the same bytes.
        wizard.click(GENERATED)
        display.key("ctrl+a", "ctrl+c")
        check(wait_for(lambda: display.clipboard() == block, 2), f"own copy: {display.clipboard()!r}")


def output_area_keys(display, binary):
    """Ctrl+End shows the end of a long block, Ctrl+Home its top."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click(KEYWORDS)
        display.set_clipboard("word " * 600)
        display.key("ctrl+v")
        wizard.go("Generate")
        wizard.click(GENERATED)
        area = wizard.extents(GENERATED)
        check(display.sync(wizard.id), "the main window does not answer")
        display.settled(*area)
        top = display.screenshot(*area)
        display.key("ctrl+End")
        end = wait_for(lambda: display.screenshot(*area) != top, 5)
        check(end, "Ctrl+End did not move the view")
        display.key("ctrl+Home")
        check(wait_for(lambda: display.screenshot(*area) == top, 5), "Ctrl+Home did not go back to the top")


def about_fades(display, binary):
    """Under a compositor, with the pointer still, the fade reaches the server step by step."""
    with wizard_session(display, binary, learn=False) as (program, wizard):
        mark = len(display.watch.history)
        wizard.settings("About")
        about = display.window(ABOUT, 3)
        check(about, "About did not open")
        check(centred(display, about), f"about window not centred: {about[1:]}")

        # Every value the opacity took since the click, as the server's
        # events told them while they happened.
        def fade():
            return [round(value[0] * 255 / 0xFFFFFFFF)
                    for value in display.watch.values(about[0], "_NET_WM_WINDOW_OPACITY", mark) if value]

        wait_for(lambda: fade()[-1:] == [249], 5)
        seen = fade()
        steps = sorted(set(seen))
        check(steps and steps[-1] == 249, f"fade-in ended at {steps[-1:]}: {steps}")
        check(len(steps) >= 4 and seen == sorted(seen), f"the fade-in did not reach the server step by step: {seen}")
        # Moved, closed by a click, opened again: it keeps its place.
        display.run("xdotool", "windowmove", str(about[0]), "40", "30")
        check(wait_for(lambda: (display.geometry(about[0]) or ())[:2] == (40, 30), 3), "the about window did not move")
        display.click(40 + 200, 30 + 150)
        display.park_pointer()
        check(display.gone(ABOUT, 3), "a click did not fade the about window out and close it")
        wizard.settings("About")
        again = display.window(ABOUT, 3)
        check(again and again[1:3] == (40, 30), f"reopened at {again and again[1:3]} instead of its last place")
        display.click(40 + 200, 30 + 150)
        check(display.gone(ABOUT, 3), "the second opening did not close")


def redirect_dialog(display, binary):
    """The redirect dialog takes over the Refresh page's URL and delay."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Refresh")
        wizard.click(REFRESH_URL)
        display.type("https://example.org/a'b")
        wizard.click(JAVASCRIPT)
        dialog = display.window(REDIRECT, 3)
        check(dialog, "the redirect dialog did not open")
        check(centred(display, dialog), f"redirect dialog not centred: {dialog[1:]}")
        display.key("ctrl+a", "ctrl+c")  # the dialog opens with the focus on its script
        script = wait_for(lambda: b"location" in display.clipboard() and display.clipboard(), 2)
        # The quote escaped for the single-quoted address inside the double-quoted call.
        check(script and b"location.replace('https://example.org/a\\\\x27b')" in script, f"script: {script!r}")
        display.key("Escape")
        check(display.gone(REDIRECT, 3), "Esc did not close the redirect dialog")


def texts_and_titles_stand_whole(display, binary):
    """No page text reaches the page's right edge; each title reads ">> " with the space visible."""
    with wizard_session(display, binary, learn=False) as (program, wizard):
        for index, name in enumerate(PAGES):
            # Both the title picture and the page's right edge painted.
            left, top = wizard.at(TITLE[0], TITLE[1])
            right, bottom = wizard.at(480, 380)
            wizard.show_step(index, (left, top, right - left, bottom - top))
            x, y = wizard.at(476, 30)
            edge = display.screenshot(x, y, 4, 350)
            check(not any(dark(p) for row in edge for p in row), f"{name}: text runs into the page's edge")
            title = wizard.title_picture()
            inked = [any(dark(row[c]) or row[c][2] > row[c][0] + 60 for row in title) for c in range(TITLE[2])]
            runs, c = [], 0
            while c < len(inked):
                if inked[c]:
                    start_c = c
                    while c < len(inked) and inked[c]:
                        c += 1
                    runs.append((start_c, c))
                else:
                    c += 1
            check(len(runs) >= 3, f"{name}: title picture unreadable")
            gap = runs[2][0] - runs[1][1]
            check(gap >= 3, f"{name}: '>>' touches the title ({gap} px apart)")


def drag_across_emoji(display, binary):
    """A mouse drag in the Generate page's area ends between characters, never inside an emoji."""
    line = '<META name="keywords" content="x\U0001F389\U0001F389\U0001F389y">'
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click(KEYWORDS)
        display.set_clipboard("x\U0001F389\U0001F389\U0001F389y")
        display.key("ctrl+v")
        wizard.go("Generate")
        # From the left margin of the first row (the keywords line) to x
        # positions a pixel or two apart across the line's end.
        area = wizard.extents(GENERATED)
        left, y = area[0] + 2, area[1] + 13
        seen = set()
        for dx in range(120, 360, 3):
            display.run("xdotool", "mousemove", str(left), str(y), "mousedown", "1",
                        "mousemove", str(left + dx), str(y), "mouseup", "1")
            display.set_clipboard("before")
            display.key("ctrl+c")
            check(wait_for(lambda: display.clipboard() != b"before", 2), f"Ctrl+C copied nothing at {dx}")
            copied = display.clipboard()
            try:
                text = copied.decode("utf-8")
            except UnicodeDecodeError:
                raise Failure(f"not UTF-8 at {dx}: {copied!r}")
            check(line.startswith(text), f"not whole characters of the line at {dx}: {text!r}")
            seen.add(text.count("\U0001F389"))
        # The drags ended before, between and after the emoji.
        check(seen >= {0, 1, 2, 3}, f"drags ended only after {sorted(seen)} emoji")


def pasted_line_breaks(display, binary):
    """Line breaks pasted into Keywords become spaces; the copied block keeps one META element a line."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click(KEYWORDS)
        display.set_clipboard('alpha\r\nbeta\nga"mma\rdelta')
        display.key("ctrl+v")
        # The box holds the one line it shows.
        display.key("ctrl+a", "ctrl+c")
        check(wait_for(lambda: display.clipboard() == b'alpha beta ga"mma delta', 2),
              f"the box holds {display.clipboard()!r}")
        block = wizard.copy_block()
        expected = b'<META name="keywords" content="alpha beta ga&quot;mma delta">\r\n' + DEFAULT_BLOCK
        check(block == expected, f"block: {block!r}")
        # The area's own copy gives the same bytes.
        wizard.click(GENERATED)
        display.key("ctrl+a", "ctrl+c")
        check(wait_for(lambda: display.clipboard() == block, 2), f"own copy: {display.clipboard()!r}")


def refused_copy(display, wizard, action, what):
    """The action copies while another client holds the clipboard: a box of its
    own says so, never the confirmation, and the other client's text stays."""
    action()
    box = wait_for(lambda: {NOT_COPIED, SUCCESS} & set(display.windows()), 5)
    check(box == {NOT_COPIED}, f"{what} with the clipboard held elsewhere showed {box or 'no box'}")
    check(display.clipboard() == b"someone else's", f"{what}: the clipboard holds {display.clipboard()!r}")
    display.key("Return")
    check(display.gone(NOT_COPIED, 3), f"{what}: Return did not close the box")


def copy_with_the_clipboard_held(display, binary):
    """A second X client keeps the clipboard: every copy command says it failed;
    once the client is gone, Copy to clipboard confirms and the block is there."""
    with wizard_session(display, binary, learn=False) as (program, wizard):
        wizard.switch("Keywords")
        wizard.click(KEYWORDS)
        display.type("golf")
        wizard.switch("Generate")
        with ClipboardHolder(display, "someone else's"):
            refused_copy(display, wizard, lambda: wizard.click(COPY), "Copy to clipboard")
            # The companion's Copy and Copy all, reached from its title by Tab.
            wizard.click(MODERN_TAGS)
            check(display.window("Modern head tags", 5), "Modern tags did not open the companion")
            display.key(*["Tab"] * 13)
            refused_copy(display, wizard, lambda: display.key("Return"), "the companion's Copy")
            display.key("Tab")
            refused_copy(display, wizard, lambda: display.key("Return"), "the companion's Copy all")
            display.key("Escape")
            check(display.gone("Modern head tags", 3), "Escape did not close the companion")
            # The redirect dialog's only copy: its script's Ctrl+C.
            wizard.switch("Refresh")
            wizard.click(JAVASCRIPT)
            check(display.window(REDIRECT, 3), "the redirect dialog did not open")
            # Ctrl+C reads back at once only: a holder that wins the clipboard
            # back a moment later goes unseen, so it may take a few presses.
            display.key("ctrl+a")
            for _ in range(10):
                display.key("ctrl+c")
                if display.window(NOT_COPIED, 1):
                    break
            refused_copy(display, wizard, lambda: None, "the redirect dialog's Ctrl+C")
            display.key("Escape")
            check(display.gone(REDIRECT, 3), "Esc did not close the redirect dialog")
        wizard.switch("Generate")
        wizard.click(COPY)
        check(display.window(SUCCESS, 3), "no confirmation once the clipboard was free")
        display.key("Return")
        check(display.gone(SUCCESS, 3), "Return did not close the confirmation")
        block = b'<META name="keywords" content="golf">\r\n' + DEFAULT_BLOCK
        check(wait_for(lambda: display.clipboard() == block, 2), f"clipboard: {display.clipboard()!r}")


def marker_path_not_a_regular_file(display, binary):
    """A pipe, a link swapped in while the disclaimer is open, a dangling link:
    each is said in the error box and left as it is; then the marker is written."""
    outside = tempfile.mkdtemp(prefix="velloran-outside-")
    theirs = os.path.join(outside, "theirs.txt")
    unborn = os.path.join(outside, "unborn.txt")
    with open(theirs, "w") as file:
        file.write("their bytes")
    program = Program(display, binary, marker=False)
    try:
        os.makedirs(os.path.dirname(program.marker))
        os.mkfifo(program.marker)
        disclaimer = display.window(DISCLAIMER, START_S)
        check(disclaimer, "no disclaimer with a pipe at the marker's path")
        for what, make, kind in [("a named pipe", None, stat.S_ISFIFO),
                                 ("a link to a file elsewhere", theirs, stat.S_ISLNK),
                                 ("a dangling link", unborn, stat.S_ISLNK)]:
            if make:
                os.unlink(program.marker)
                os.symlink(make, program.marker)
            # "I understand" holds the focus.
            display.key("Return")
            box = display.window(MAIN, 5)
            check(box, f"{what}: no error box (the window thread blocked?)")
            display.key("Return")
            check(display.gone(MAIN, 3), f"{what}: Return did not close the error box")
            check(DISCLAIMER in display.windows(), f"{what}: the disclaimer closed")
            check(kind(os.lstat(program.marker).st_mode), f"{what}: the path was changed")
        with open(theirs) as file:
            check(file.read() == "their bytes", "the file the link pointed to was changed")
        check(not os.path.exists(unborn), "the dangling link's target was created")
        os.unlink(program.marker)
        display.key("Return")
        check(display.gone(DISCLAIMER, 5), "with the path free, I understand did not accept")
        check(display.window(MAIN, START_S), "no main window")
        status = os.lstat(program.marker)
        check(stat.S_ISREG(status.st_mode) and status.st_size == 0, "no empty marker")
    finally:
        program.close()
        shutil.rmtree(outside, ignore_errors=True)


def main_window_destroyed_from_outside(display, binary):
    """xdotool windowclose on the redirect dialog closes it, and it opens again;
    on the main window it ends the program with status 0."""
    with wizard_session(display, binary, learn=False) as (program, wizard):
        wizard.switch("Refresh")
        wizard.click(JAVASCRIPT)
        dialog = display.window(REDIRECT, 3)
        check(dialog, "the redirect dialog did not open")
        display.run("xdotool", "windowclose", str(dialog[0]))
        check(display.gone(REDIRECT, 3), "the destroyed dialog is still listed")
        wizard.click(JAVASCRIPT)
        check(display.window(REDIRECT, 3), "the redirect dialog did not open again after its window was destroyed")
        display.key("Escape")
        check(display.gone(REDIRECT, 3), "Esc did not close the dialog opened again")
        display.run("xdotool", "windowclose", str(wizard.id))
        status = program.exited(5)
        check(status == 0, f"the program went on without its window (status {status})")


SCENARIOS = [first_run, refusing_ends, second_start_and_exit, page_switching, typing_and_copying,
             output_area_keys, drag_across_emoji, about_fades, redirect_dialog, texts_and_titles_stand_whole]
SCENARIOS.append(pasted_line_breaks)
SCENARIOS.append(copy_with_the_clipboard_held)
SCENARIOS.append(marker_path_not_a_regular_file)
SCENARIOS.append(main_window_destroyed_from_outside)


def main():
    return run_scenarios("outside-in", SCENARIOS, sys.argv, __doc__)


if __name__ == "__main__":
    sys.exit(main())
