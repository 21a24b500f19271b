#!/usr/bin/python3
"""The modern head tags companion through the real program, checked in a real
browser: values typed and pasted into the wizard and the companion (quotes,
markup, a typed entity, Unicode), "Copy all" pressed, and the clipboard's
text loaded inside <head> of a page that headless Chromium reads; the title
and every value the page's tags carry must come back exactly as typed, less
the white space around them and the controls in them, and the wizard's
description reads the same in both blocks. The window itself: wholly on
screens from 800x600 up with Close in reach, its mnemonics, a source link
with no browser to open it, and the dark scheme.

    tests/outside/companion.py BINARY [SCENARIO ...]

With VELLORAN_SHOTS set to a folder, the window scenarios leave their
screenshots there.

Closes with "N passed, N failed". Exits 0 when it passed, 1 when it failed,
77 when Chromium or a tool of the outside-in tier is missing.
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outside_in import GENERATED, SUCCESS, wizard_session  # noqa: E402
from xsession import DARK_SCHEME, check, run_scenarios, wait_for, write_dark_config  # noqa: E402

UNOPENED = "Link not opened"
SHOTS = os.environ.get("VELLORAN_SHOTS")

COMPANION = "Modern head tags"
# The controls used here, by their accessible names.
MODERN_TAGS = "Modern tags"
KEYWORDS = "Type your keywords below"
DESCRIPTION = "Type a short description of what this page is about below"
AUTHOR = "Type your name below"
CLOSE = "Close"

# What the user puts in. The wizard writes its values as markup, so its own
# fields hold no entity-like text; the companion's are text through and through.
WIZARD = {
    "keywords": 'golf "clubs" & <tees>',
    "description": 'Best </title> <script>alert(1)</script> & "quotes" – Zürich 日本',
    "author": "O'Brien & \"Sons\"",
}
COMPANION_VALUES = {
    "title": 'Fish & "Chips" </title><script>document.title="x"</script> – ü 日本 🏌',
    "canonical": 'https://example.org/a?b=1&c="2"',
    "image": "https://example.org/i.png?x=<y>",
    "imagealt": 'A <b>bold</b> "ball" &amp; tee',
    "sitename": "&amp; Co — Ünïcode",
    "themecolour": "rgb(51 102 153 / 50%)",
}

# The companion's rules: the wizard's description as a browser reads it, white
# space around values stripped (a title of spaces is none), controls dropped, a
# theme colour browsers cannot read left out, and no image description without
# an image.
RULES_WIZARD_DESCRIPTION = "  Tom &amp; Jerry &eacute;t&eacute; &copy=1  "
RULES_VALUES = {
    "title": "   ",
    "canonical": "  https://example.org/page  ",
    "image": "",
    "imagealt": "Alt alone",
    "sitename": "\t Site\x01 na\x7fme\x1b\x08 ",
    "themecolour": 'bogus"><script>document.title="x"</script>',
}

# Reads the head back as the browser has it and writes it into the page as JSON.
READER = """
<pre id="out"></pre>
<script>
const values = {title: document.title, charset: document.characterSet,
                canonical: document.querySelector('link[rel=canonical]')?.getAttribute('href') ?? null,
                meta: {}};
for (const meta of document.head.querySelectorAll('meta')) {
  const key = meta.getAttribute('property') || meta.getAttribute('name') || meta.getAttribute('http-equiv');
  if (key) values.meta[key] = meta.getAttribute('content');
}
document.getElementById('out').textContent = JSON.stringify(values);
</script>
"""


def paste(display, text):
    """Puts text into the focused editor through the clipboard, as a user pastes."""
    display.set_clipboard(text)
    display.key("ctrl+v")


def fill(display, text):
    """Types the ASCII of a value and pastes the rest, so every character arrives as a user's would."""
    printable = "".join(c for c in text if 32 <= ord(c) < 127)
    if printable == text:
        display.type(text)
    else:
        display.key("ctrl+a")
        paste(display, text)


def read_in_chromium(head):
    """The page's values as headless Chromium reads them, with `head` pasted inside <head>."""
    folder = tempfile.mkdtemp(prefix="velloran-chromium-")
    try:
        page = os.path.join(folder, "page.html")
        with open(page, "w", encoding="utf-8", newline="") as out:
            out.write("<!DOCTYPE html>\n<html>\n<head>\n" + head + "</head>\n<body>" + READER + "</body>\n</html>\n")
        result = subprocess.run(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + os.path.join(folder, "profile"), "--dump-dom", "file://" + page],
            capture_output=True, timeout=120, env=dict(os.environ, HOME=folder))
        dom = result.stdout.decode("utf-8")
        found = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
        check(found, f"Chromium gave no values: {result.stderr.decode(errors='replace')[-500:]}")
        return json.loads(html.unescape(found.group(1)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def copy_all(display, binary, wizard_values, companion_values):
    """Types the wizard's and the companion's values, presses "Copy all" and
    gives the clipboard's bytes and the wizard's own block."""
    with wizard_session(display, binary) as (program, wizard):
        for page, spot, name in [("Keywords", KEYWORDS, "keywords"), ("Description", DESCRIPTION, "description"),
                                 ("Author", AUTHOR, "author")]:
            if wizard_values.get(name):
                wizard.go(page)
                wizard.click(spot)
                fill(display, wizard_values[name])
        wizard_block = wizard.copy_block()
        check(b"description" in wizard_block and wizard_block.endswith(b"\r\n"), f"wizard block: {wizard_block!r}")

        wizard.go("Generate")
        wizard.click(MODERN_TAGS)
        check(display.window(COMPANION, 5), "Modern tags did not open the companion")
        # The title has the focus; Tab walks the editors in their order.
        for name in ["title", "canonical", "image", "imagealt", "sitename"]:
            if companion_values[name]:
                fill(display, companion_values[name])
            display.key("Tab")
        display.key("Tab", "Tab", "Tab")  # content type, card size, colour button
        fill(display, companion_values["themecolour"])
        # Viewport, description, its button, the block, Copy, then Copy all.
        display.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab")
        display.set_clipboard("before")
        display.key("Return")
        box = display.window(SUCCESS, 3)
        check(box, "no confirmation after Copy all")
        # Return goes to the box only once it has taken the keyboard.
        check(display.sync(box[0]), "the confirmation does not answer")
        display.key("Return")
        check(display.gone(SUCCESS, 3), "Return did not close the confirmation")
        copied = wait_for(lambda: display.clipboard() != b"before" and display.clipboard(), 2)
        check(copied, "Copy all put nothing on the clipboard")
        check(copied.endswith(wizard_block), "Copy all does not end with the wizard's block, byte for byte")
        companion_block = copied[:-len(wizard_block)]
        check(companion_block.startswith(b'<meta charset="utf-8">\r\n') and companion_block.endswith(b"\r\n"),
              f"companion block: {companion_block[:200]!r}")
        check(all(line for line in companion_block.split(b"\r\n")[:-1]) and b"\n" not in companion_block.replace(b"\r\n", b""),
              "a line of the companion's block is broken")

        display.key("Escape")
        check(display.gone(COMPANION, 3), "Escape did not close the companion")
        # Closing changed nothing of the wizard's block.
        check(wizard.copy_block() == wizard_block, "the wizard's block changed")
    return copied, companion_block


def companion_in_chromium(display, binary):
    copied, _ = copy_all(display, binary, WIZARD, COMPANION_VALUES)
    read = read_in_chromium(copied.decode("utf-8"))
    meta = read["meta"]
    typed = COMPANION_VALUES
    expected = {
        "title": typed["title"],
        "charset": "UTF-8",
        "canonical": typed["canonical"],
    }
    for key, value in expected.items():
        check(read[key] == value, f"{key}: Chromium read {read[key]!r}, typed {value!r}")
    expected_meta = {
        "viewport": "width=device-width, initial-scale=1",
        "og:type": "website",
        "og:title": typed["title"],
        "og:description": WIZARD["description"],
        "og:url": typed["canonical"],
        "og:image": typed["image"],
        "og:image:alt": typed["imagealt"],
        "og:site_name": typed["sitename"],
        "twitter:card": "summary_large_image",
        "theme-color": typed["themecolour"],
        "keywords": WIZARD["keywords"],
        "description": WIZARD["description"],
        "author": WIZARD["author"],
        "language": "English",
        "robots": "INDEX, FOLLOW",
        "revisit-after": "14 days",
        "rating": "Safe for kids",
    }
    for key, value in expected_meta.items():
        check(meta.get(key) == value, f"{key}: Chromium read {meta.get(key)!r}, typed {value!r}")
    check(set(meta) == set(expected_meta), f"unexpected tags: {sorted(set(meta) - set(expected_meta))}")


def companion_rules_in_chromium(display, binary):
    copied, companion_block = copy_all(display, binary, {"description": RULES_WIZARD_DESCRIPTION}, RULES_VALUES)
    check(not re.search(rb"[\x00-\x08\x0b-\x0c\x0e-\x1f\x7f]", copied), f"a control was written: {copied!r}")
    check(b"<title>" not in companion_block, f"a title of spaces was written: {companion_block!r}")

    read = read_in_chromium(copied.decode("utf-8"))
    meta = read["meta"]
    # The wizard's line as the browser reads it; the companion's the same, stripped.
    wizard_description = "  Tom & Jerry été &copy=1  "
    check(read["title"] == "", f"title: Chromium read {read['title']!r}")
    check(read["canonical"] == "https://example.org/page", f"canonical: Chromium read {read['canonical']!r}")
    expected_meta = {
        "viewport": "width=device-width, initial-scale=1",
        "og:type": "website",
        "og:description": wizard_description.strip(),
        "og:url": "https://example.org/page",
        "og:site_name": "Site name",
        "twitter:card": "summary_large_image",
        "description": wizard_description,
        "language": "English",
        "robots": "INDEX, FOLLOW",
        "revisit-after": "14 days",
        "rating": "Safe for kids",
    }
    for key, value in expected_meta.items():
        check(meta.get(key) == value, f"{key}: Chromium read {meta.get(key)!r}, expected {value!r}")
    check(set(meta) == set(expected_meta), f"unexpected or missing tags: {sorted(set(meta) ^ set(expected_meta))}")


def shoot(display, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        display.run("import", "-window", "root", os.path.join(SHOTS, name))


def open_companion(display, wizard):
    wizard.go("Generate")
    wizard.click(MODERN_TAGS)
    companion = display.window(COMPANION, 5)
    check(companion, "Modern tags did not open the companion")
    display.park_pointer()
    return companion


def whole_on_screen(display, wizard):
    """The companion opens inside the screen, clear of the wizard's block where
    the screen has room; Close is in it, at the bottom right, and closes it."""
    # Some text in the wizard, so that its block shows and the advice speaks of it.
    wizard.go("Keywords")
    wizard.click(KEYWORDS)
    display.type("golf, tennis")
    companion = open_companion(display, wizard)
    _, x, y, width, height = companion
    check(x >= 0 and y >= 0 and x + width <= display.width and y + height <= display.height,
          f"the companion stands at {x},{y} {width}x{height} on a {display.width}x{display.height} screen")
    display.settled(x, y, width, height)
    shoot(display, f"companion-{display.width}x{display.height}.png")
    # Close, found by its name, stands at the bottom right.
    window = wizard.accessible.window(COMPANION)
    check(window, "the companion is not on the accessibility bus")
    button = wizard.accessible.find(CLOSE, "push button", within=window)
    check(button, "no Close button in the companion")
    bx, by, bw, bh = wizard.accessible.extents(button)
    corner = (x + width - 50, y + height - 22)
    check(bx <= corner[0] < bx + bw and by <= corner[1] < by + bh,
          f"Close stands at {bx},{by} {bw}x{bh}, not at the bottom right ({corner})")
    close = wizard.accessible.centre(button)
    before = display.screenshot(close[0] - 30, close[1] - 8, 60, 16)
    check(any(sum(p) < 3 * 120 for row in before for p in row), f"no caption where Close stands, {close}")
    display.click(*close)
    check(display.gone(COMPANION, 3), f"a click at {close} did not close the companion")
    # Alt+O closes it too, and it opens again where it was.
    again = open_companion(display, wizard)
    check(again[1:] == companion[1:], f"opened again at {again[1:]}, first at {companion[1:]}")
    display.key("alt+o")
    check(display.gone(COMPANION, 3), "Alt+O did not close the companion")


def whole_on_screen_800x600(display, binary):
    with wizard_session(display, binary) as (program, wizard):
        whole_on_screen(display, wizard)


def whole_on_screen_1024x768(display, binary):
    with wizard_session(display, binary) as (program, wizard):
        whole_on_screen(display, wizard)


def whole_on_screen_960x540(display, binary):
    """What a 1920x1080 screen at scale 2 leaves."""
    with wizard_session(display, binary) as (program, wizard):
        whole_on_screen(display, wizard)


def beside_the_wizard_1920x1200(display, binary):
    """Where the screen has room, the wizard's block stays in view."""
    with wizard_session(display, binary) as (program, wizard):
        wizard.go("Keywords")
        wizard.click(KEYWORDS)
        display.type("golf, tennis")
        _, x, y, width, height = open_companion(display, wizard)
        bx, by, block_width, _ = wizard.extents(GENERATED)
        block_right = bx + block_width
        covered = max(0, min(x + width, block_right) - max(x, bx))
        check(covered * 2 < block_width, f"the companion at {x},{y} {width}x{height} covers {covered} px "
                                         f"of the block's {block_width}")
        display.settled(x, y, width, height)
        shoot(display, "companion-1920x1200.png")
        display.key("Escape")


whole_on_screen_800x600.screen = (800, 600)
whole_on_screen_960x540.screen = (960, 540)
whole_on_screen_1024x768.screen = (1024, 768)
beside_the_wizard_1920x1200.screen = (1920, 1200)


def source_link_without_browser(display, binary):
    """With no browser to open it, a source link shows its address to copy,
    reached by keyboard: Alt+R on the link, Return, then Alt+C copies."""
    tools = tempfile.mkdtemp(prefix="velloran-path-")
    try:
        # An opener that finds nothing to open with, as xdg-open does where
        # no browser is set up (status 3: no tool for it).
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as out:
            out.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
        os.chmod(opener, 0o755)
        with wizard_session(display, binary, env={"PATH": tools, "BROWSER": ""}) as (program, wizard):
            open_companion(display, wizard)
            display.key("alt+r")
            display.set_clipboard("before")
            display.key("ctrl+c")
            address = wait_for(lambda: display.clipboard() != b"before" and display.clipboard(), 2)
            check(address and address.startswith(b"https://"), f"Ctrl+C on the link copied {address!r}")
            display.key("Return")
            message = display.window(UNOPENED, 5)
            check(message, "no message when no browser opened the link")
            display.settled(*message[1:5])
            shoot(display, "companion-link-not-opened.png")
            display.set_clipboard("before")
            display.key("alt+c")
            check(wait_for(lambda: display.clipboard() == address, 2),
                  f"Copy in the message copied {display.clipboard()!r}, not {address!r}")
            display.key("Escape")
            check(display.gone(UNOPENED, 3), "Escape did not close the message")
            check(COMPANION in display.windows(), "the companion went with the message")
            display.key("Escape")
    finally:
        shutil.rmtree(tools, ignore_errors=True)


def dark_scheme(display, binary):
    """Under qt6ct's darker scheme the companion opens on screen; its shot is kept."""
    if not os.path.exists(DARK_SCHEME):
        return  # qt6ct missing: nothing to show
    config = tempfile.mkdtemp(prefix="velloran-dark-")
    try:
        write_dark_config(config)
        env = {"XDG_CONFIG_HOME": config, "QT_QPA_PLATFORMTHEME": "qt6ct"}
        with wizard_session(display, binary, env=env) as (program, wizard):
            wizard.go("Keywords")
            wizard.click(KEYWORDS)
            display.type("golf, tennis")
            _, x, y, width, height = open_companion(display, wizard)
            check(x >= 0 and y >= 0 and x + width <= display.width and y + height <= display.height,
                  "the companion runs off the screen")
            # The source link's line below the advice: Alt+R puts the focus there.
            display.key("alt+r")
            display.settled(x, y, width, height)
            shoot(display, "companion-dark.png")
            display.key("Escape")
    finally:
        shutil.rmtree(config, ignore_errors=True)


SCENARIOS = [companion_in_chromium, companion_rules_in_chromium, whole_on_screen_800x600, whole_on_screen_960x540, whole_on_screen_1024x768,
             beside_the_wizard_1920x1200, source_link_without_browser, dark_scheme]


def main():
    return run_scenarios("companion", SCENARIOS, sys.argv, __doc__, extra_tools=["chromium"])


if __name__ == "__main__":
    sys.exit(main())
