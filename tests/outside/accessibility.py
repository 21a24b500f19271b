#!/usr/bin/python3
"""What a screen reader reads: the real program on Xvfb, on a D-Bus session
with the accessibility bus, read through AT-SPI (pyatspi), as Orca reads it.

    tests/outside/accessibility.py BINARY [--dump [STEP ...]]

Walks every window and page and checks every interactive object's role,
name, value and actions; reads the META block and the redirect script through
the Text interface and compares them with the clipboard; activates a step
through its action; confirms the focus and value events for typing,
stepping a spin editor and changing pages; and reads the modern tags
companion: its lists by their labels, a list item per finding with its
source as a link, and Close on the screen. With --dump it prints the main
window's tree on the Keywords and Generate pages instead.

Prints one line per check group and closes with "N passed, N failed". Exits
0 when all passed, 1 when one failed, 77 when a tool is missing. Runs itself
again inside dbus-run-session, so it needs no session of its own.
"""

import os
import shutil
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from xsession import (A11Y_LAUNCHER, ACCESSIBLE_ENV, AGAIN, START_S, AccessibilityBus, BusFailure,  # noqa: E402
                      Display, Failure, Program, check, children, find, on_own_bus, pump, showing, wait_for, walk)

STEPS = ["Introduction", "Keywords", "Description", "Language", "Robots", "Revisit", "Author", "Rating",
         "Copyright", "Refresh", "Transitions", "Generate"]
# Each editor's name, its page, and the role a screen reader announces.
EDITORS = [
    ("Type your keywords below", "Keywords", "text"),
    ("Type a short description of what this page is about below", "Description", "text"),
    ("Select a language below", "Language", "combo box"),
    ("Robots", "Robots", "combo box"),
    ("Do not index images", "Robots", "check box"),
    ("Select number of days below", "Revisit", "combo box"),
    ("Type your name below", "Author", "text"),
    ("Select a rating below", "Rating", "combo box"),
    ("Type your copyright tag below", "Copyright", "text"),
    ("URL:", "Refresh", "text"),
    ("Delay:", "Refresh", "spin button"),
    ("Use page transitions", "Transitions", "check box"),
    ("Entrance transition", "Transitions", "combo box"),
    ("Exit transition", "Transitions", "combo box"),
    ("Entrance transition duration in seconds", "Transitions", "spin button"),
    ("Exit transition duration in seconds", "Transitions", "spin button"),
]


def describe(node):
    import pyatspi
    role = node.getRoleName()
    text = f"{role} '{node.name}'"
    try:
        value = node.queryValue()
        text += f" value={value.currentValue:g} [{value.minimumValue:g}..{value.maximumValue:g}]"
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if names:
            text += " actions=" + ",".join(names)
    except NotImplementedError:
        pass
    states = node.getState()
    for state, label in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_FOCUSED, "focused")):
        if states.contains(state):
            text += " " + label
    return text


def control(root, name):
    """The showing object of that name that is no label (the prompts share their editor's name)."""
    return find(root, lambda n: n.name == name and n.getRoleName() not in ("label", "panel", "image") and showing(n))


def shown_control(root, name, timeout=5.0):
    """The control, once it shows: a page shown through its step's action comes a moment later."""
    return wait_for(lambda: pump() or control(root, name), timeout)


def press_step(main, steps, index):
    """Presses a step through its action and waits until its page shows."""
    children(steps)[index].queryAction().doAction(0)
    page = wait_for(lambda: pump() or find(main, lambda n: n.getRoleName() == "panel" and n.name == STEPS[index]
                                           and showing(n)), 5)
    return page


def click(display, node):
    """A click through the X server in the middle of the object, where AT-SPI says it is."""
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    display.click(box.x + box.width // 2, box.y + box.height // 2)


class Reader:
    """The program as AT-SPI shows it."""

    def __init__(self):
        import pyatspi
        self.pyatspi = pyatspi
        self.events = []
        pyatspi.Registry.registerEventListener(self.events.append, "object:state-changed:focused",
                                               "object:property-change:accessible-value", "focus:",
                                               "object:state-changed:selected",
                                               "object:property-change:accessible-name")

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and "elloran" in (app.name or ""):
                return app
        return None

    def frame(self, name, timeout=5.0):
        def look():
            pump()
            app = self.application()
            if not app:
                return None
            for window in children(app):
                if window is not None and window.name == name and showing(window):
                    return window
            return None
        return wait_for(look, timeout)

    def focus_events(self, until=bool, timeout=3.0):
        """The objects that took the focus since the events were cleared, once
        they fulfil `until` (or what came by the deadline)."""
        def found():
            pump()
            sources = []
            for event in self.events:
                if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
                    sources.append(event.source)
                elif event.type.startswith("focus"):
                    sources.append(event.source)
            return sources
        wait_for(lambda: until(found()), timeout)
        return found()

    def event(self, predicate, timeout=3.0):
        """Whether an event that fulfils the predicate came since the events were cleared."""
        return wait_for(lambda: pump() or any(predicate(e) for e in self.events), timeout)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def block_of_text(node):
    """The Text interface read line by line, each line ended in CR LF."""
    import pyatspi
    text = node.queryText()
    lines, offset = [], 0
    while offset < text.characterCount:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if end <= offset:
            break
        lines.append(line.rstrip("\n"))
        offset = end
    return "".join(line + "\r\n" for line in lines)


def dump(reader, display, steps):
    main = reader.frame("Velloran version 2.0", 8)
    for step in steps:
        item = find(main, lambda n: n.getRoleName() == "list item" and n.name == step)
        item.queryAction().doAction(0)
        wait_for(lambda: pump() or find(main, lambda n: n.getRoleName() == "panel" and n.name == step
                                        and showing(n)), 5)
        print(f"--- the main window on the {step} page")
        for node, depth in walk(main, only_showing=True):
            print("  " * depth + describe(node))


def run_checks(reader, display, program):
    results = []

    def group(name, body):
        try:
            body()
            results.append(True)
            print(f"PASS {name}", flush=True)
        except Failure as failure:
            results.append(False)
            print(f"FAIL {name}: {failure}", flush=True)
        except Exception:
            results.append(False)
            print(f"FAIL {name}: {traceback.format_exc()}", flush=True)

    main = reader.frame("Velloran version 2.0", 8)
    check(main, "the main window is not on the accessibility bus")

    def frame_and_groups():
        check(main.getRoleName() == "frame", f"main window is a {main.getRoleName()}")
        for caption, items in (("Steps", STEPS), ("Settings", ["About", "Exit"])):
            group_node = find(main, lambda n: n.getRoleName() == "list" and n.name == caption)
            check(group_node, f"no list named {caption}")
            names = [c.name for c in children(group_node)]
            check(names == items, f"{caption} items: {names}")
            for child in children(group_node):
                check(child.getRoleName() == "list item", f"{child.name} is a {child.getRoleName()}")
                action = child.queryAction()
                check(action.nActions >= 1 and action.getName(0).lower() == "press", f"{child.name} has no press action")
        first = find(main, lambda n: n.getRoleName() == "list item" and n.name == "Introduction")
        check(first.getState().contains(reader.pyatspi.STATE_SELECTED), "the shown step is not selected")
        for node, _ in walk(main):
            if node.getRoleName() == "frame" and node is not main:
                check(False, f"a {node.name!r} inside the main window is exposed as a frame")

    def pages_and_editors():
        steps = find(main, lambda n: n.getRoleName() == "list" and n.name == "Steps")
        for index, step in enumerate(STEPS):
            reader.events.clear()
            page = press_step(main, steps, index)
            check(page, f"after pressing {step}, no panel named {step} is showing")
            check(children(steps)[index].getState().contains(reader.pyatspi.STATE_SELECTED),
                  f"{step} is not the selected step after pressing it")
            for name, on_page, role in EDITORS:
                if on_page != step:
                    continue
                node = control(page, name)
                check(node, f"{step}: no object named {name!r}")
                check(node.getRoleName() == role, f"{name!r} is a {node.getRoleName()}, not a {role}")
                if role == "spin button":
                    value = node.queryValue()
                    check(value.maximumValue == 9999 and value.minimumValue in (0, 1),
                          f"{name!r} limits {value.minimumValue}..{value.maximumValue}")
                    check(node.childCount == 0, f"{name!r} shows {node.childCount} parts of its own")
            for node, _ in walk(page):
                if node.getRoleName() == "push button" and showing(node):
                    check(node.name, f"{step}: an unnamed button")

    def block_through_text():
        steps = find(main, lambda n: n.getRoleName() == "list" and n.name == "Steps")
        press_step(main, steps, 1)
        keywords = shown_control(main, "Type your keywords below")
        keywords.queryEditableText().setTextContents("golf, tennis")
        press_step(main, steps, 11)
        copy = shown_control(main, "Copy to clipboard")
        display.set_clipboard("before")
        copy.queryAction().doAction(0)
        box = reader.frame("Success", 3) or wait_for(lambda: "Success" in display.windows(), 3)
        check(box, "no confirmation")
        display.key("Return")
        check(display.gone("Success", 3), "Return did not close the confirmation")
        area = shown_control(main, "Generated meta tags")
        check(area and area.getRoleName() in ("text", "document text"), "no text area for the block")
        read = block_of_text(area)
        check(read.encode() == display.clipboard(), f"read {read!r}, copied {display.clipboard()!r}")
        check("golf, tennis" in text_of(area), "the block through the Text interface lacks the keywords")

    def focus_and_values():
        steps = find(main, lambda n: n.getRoleName() == "list" and n.name == "Steps")
        press_step(main, steps, 3)
        language = shown_control(main, "Select a language below")
        reader.events.clear()
        click(display, language)
        focused = reader.focus_events(lambda found: any(f.name == "Select a language below" for f in found))
        check(any(f.name == "Select a language below" for f in focused),
              f"focus events came from {[describe(f) for f in focused]}")
        reader.events.clear()
        display.key("ctrl+a")
        display.type("F")
        # Qt tells AT-SPI of a list's new text as a change of the list's name
        # (which stays its prompt) and of its selection; the text is its edit part's.
        check(reader.event(lambda e: e.type.startswith("object:property-change:accessible-name")
                           and e.source.name == language.name), "typing into the list sent no change")
        check(language.name == "Select a language below", f"the list is now called {language.name!r}")
        edit = find(language, lambda n: n.getRoleName() == "text")
        check(edit and wait_for(lambda: text_of(edit) == "Finnish", 3),
              f"the list's text reads {edit and text_of(edit)!r}")
        press_step(main, steps, 9)
        delay = shown_control(main, "Delay:")
        click(display, delay)
        check(wait_for(lambda: pump() or delay.getState().contains(reader.pyatspi.STATE_FOCUSED), 3),
              "a click did not focus the delay")
        reader.events.clear()
        display.key("Up")
        check(reader.event(lambda e: e.type.startswith("object:property-change:accessible-value")
                           and e.source.name == "Delay:"), "stepping the delay sent no value change")
        check(wait_for(lambda: delay.queryValue().currentValue == 1, 3),
              f"delay value {delay.queryValue().currentValue}")
        # A page change is heard: the focus lands in a panel named after the new page.
        reader.events.clear()
        display.key("ctrl+Tab")

        def ancestors(node):
            names = []
            while node is not None:
                names.append(node.name)
                node = node.parent
            return names
        focused = reader.focus_events(lambda found: found and "Transitions" in ancestors(found[-1]))
        check(focused, "changing pages sent no focus event")
        names = ancestors(focused[-1])
        check("Transitions" in names, f"the focus after Ctrl+Tab is not inside the Transitions page: {names}")

    def dialogs():
        settings = find(main, lambda n: n.getRoleName() == "list" and n.name == "Settings")
        children(settings)[0].queryAction().doAction(0)
        about = reader.frame("About", 3)
        check(about, "About did not open through its item's action")
        picture = find(about, lambda n: n.getRoleName() == "image")
        check(picture and "Velloran" in picture.name and "2.0" in picture.name, "the artwork has no name")
        display.key("Escape")
        check(display.gone("About", 3), "Esc did not fade the about window out")
        steps = find(main, lambda n: n.getRoleName() == "list" and n.name == "Steps")
        press_step(main, steps, 9)
        url = shown_control(main, "URL:")
        url.queryEditableText().setTextContents("next.html")
        javascript = find(main, lambda n: n.getRoleName() == "push button" and n.name == "Javascript alternative")
        javascript.queryAction().doAction(0)
        redirect = reader.frame("Javascript redirect", 3)
        check(redirect, "the redirect dialog is not on the bus")
        script = control(redirect, "Redirect script")
        display.key("ctrl+a", "ctrl+c")
        read = block_of_text(script)
        check(read.encode() == display.clipboard(), f"script read {read!r}, copied {display.clipboard()!r}")
        check("next.html" in read, "the script lacks the address")
        display.key("Escape")

    def companion():
        steps = find(main, lambda n: n.getRoleName() == "list" and n.name == "Steps")
        press_step(main, steps, 1)
        shown_control(main, "Type your keywords below").queryEditableText().setTextContents("golf")
        press_step(main, steps, 11)
        button = wait_for(lambda: pump() or find(main, lambda n: n.getRoleName() == "push button"
                                                 and n.name == "Modern tags" and showing(n)), 5)
        check(button, "no Modern tags button")
        button.queryAction().doAction(0)
        window = reader.frame("Modern head tags", 5)
        check(window, "the companion is not on the bus")
        try:
            for name in ("Content type", "Card size"):
                node = control(window, name)
                check(node and node.getRoleName() == "combo box", f"no list named {name!r}")
            check(not control(window, "website"), "a list is named after its value")
            advice = find(window, lambda n: n.getRoleName() == "list" and n.name == "Advice")
            check(advice, "no list named Advice")
            items = children(advice)
            check(len(items) >= 2, f"the advice list shows {len(items)} items")
            for item in items:
                check(item.getRoleName() == "list item", f"a finding is a {item.getRoleName()}")
                check(item.name.startswith(("Warning: ", "Note: ")), f"a finding is called {item.name!r}")
                check("Concerns: " in item.description and "Source: https://" in item.description,
                      f"{item.name!r} is described as {item.description!r}")
                action = item.queryAction()
                check(action.nActions >= 1 and action.getName(0).lower() == "press", f"{item.name!r} has no press")
                links = children(item)
                check(len(links) == 1 and links[0].getRoleName() == "link" and links[0].name.startswith("https://"),
                      f"{item.name!r} holds {[describe(c) for c in links]}")
            first_source = children(items[0])[0].name
            below = find(window, lambda n: n.getRoleName() == "link" and n.name == first_source and showing(n)
                         and n.parent.getRoleName() != "list item")
            check(below, "the current finding's source is no link below the list")
            close = find(window, lambda n: n.getRoleName() == "push button" and n.name == "Close")
            box = close.queryComponent().getExtents(reader.pyatspi.DESKTOP_COORDS)
            check(box.x >= 0 and box.y >= 0 and box.x + box.width <= display.width
                  and box.y + box.height <= display.height, f"Close stands at {box.x},{box.y} off the screen")
            # Pressing the title's finding puts the focus in the title field.
            title_item = next((i for i in items if "Concerns: Page title." in i.description), None)
            check(title_item, "no finding about the page title")
            canonical = control(window, "Canonical address")
            canonical.queryComponent().grabFocus()
            check(wait_for(lambda: pump() or canonical.getState().contains(reader.pyatspi.STATE_FOCUSED), 3),
                  "the canonical address did not take the focus")
            title_item.queryAction().doAction(0)
            field = control(window, "Page title")
            check(wait_for(lambda: pump() or field.getState().contains(reader.pyatspi.STATE_FOCUSED), 3),
                  "pressing the title's finding did not focus the title field")
        finally:
            display.key("Escape")
            display.gone("Modern head tags", 3)

    group("frame, step list and settings", frame_and_groups)
    group("pages and editors", pages_and_editors)
    group("META block through the Text interface", block_through_text)
    group("focus and value events", focus_and_values)
    group("about window and redirect dialog", dialogs)
    group("modern tags companion", companion)
    return results


def inner(binary, dump_steps):
    display = Display()
    bus = None
    program = None
    try:
        bus = AccessibilityBus()
        reader = Reader()
        program = Program(display, binary, marker=True, env=ACCESSIBLE_ENV)
        splash = display.window("Velloran", START_S)
        check(splash, "no splash")
        display.click(splash[1] + 200, splash[2] + 150)
        check(display.window("Velloran version 2.0", START_S), "no main window")
        program.accessible.registered()
        if dump_steps:
            dump(reader, display, dump_steps)
            return 0
        results = run_checks(reader, display, program)
        passed = sum(results)
        print(f"accessibility: {passed} passed, {len(results) - passed} failed")
        return 0 if all(results) else 1
    except Failure as failure:
        print(f"FAIL set-up: {failure}")
        print("accessibility: 0 passed, 1 failed")
        return 1
    finally:
        if program:
            program.close()
        if bus:
            bus.close()
        display.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    missing = [tool for tool in ("dbus-run-session", "Xvfb", "xdotool", "xclip") if shutil.which(tool) is None]
    if not os.path.exists(A11Y_LAUNCHER):
        missing.append(A11Y_LAUNCHER)
    for module, package in (("pyatspi", "python3-pyatspi"), ("Xlib", "python3-xlib")):
        try:
            __import__(module)
        except ImportError:
            missing.append(package)
    if missing:
        print("missing:", ", ".join(missing))
        return 77
    status = on_own_bus(sys.argv)
    if status is not None:
        return status
    args = sys.argv[1:]
    shown = [a for a in args[1:] if a in STEPS] or ["Keywords", "Generate"]
    for tries in range(AGAIN + 1):
        try:
            return inner(os.path.abspath(args[0]), shown if "--dump" in args else None)
        except BusFailure as reason:
            print(f"{'AGAIN' if tries < AGAIN else 'FAIL'} set-up: {reason}", flush=True)
    print("accessibility: 0 passed, 1 failed")
    return 1


if __name__ == "__main__":
    sys.exit(main())
