#!/usr/bin/python3
"""Pages on disk through the real program: a page that a Debian package
ships is opened through the file dialog, its description changed in the
wizard and saved after the diff; the file is then compared byte for byte
from outside (only the description's element differs, the old bytes are
kept as the backup) and read back by headless Chromium. A page changed on
disk behind the program's back is not overwritten. A folder is checked and
a page of its table opened with the keyboard. Run as root, the program is
also run as an unprivileged user: a root-owned page in a folder that user
may write is left as it was, a page of the user's own is saved.

    tests/outside/pages.py BINARY [SCENARIO ...]

With VELLORAN_SHOTS set to a folder, the scenarios leave their screenshots
there.

Closes with "N passed, N failed". Exits 0 when it passed, 1 when it failed,
77 when Chromium or a tool of the outside-in tier is missing.
"""

import glob
import html.parser
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outside_in import wizard_session  # noqa: E402
from xsession import Failure, Skipped, check, find as find_node, run_scenarios, wait_for  # noqa: E402

SHOTS = os.environ.get("VELLORAN_SHOTS")

# The controls used here, by their accessible names.
OPEN_PAGE = "Open page…"
SAVE_PAGE = "Save to page…"
CHECK_FOLDER = "Check folder…"
DESCRIPTION = "Type a short description of what this page is about below"
AUTHOR = "Type your name below"
# Windows, by their titles.
OPEN_DIALOG = "Open page"
OPENED = "Opened page"
SAVE_DIALOG = "Save to page"
CHECK_WINDOW = "Check folder"

NEW_DESCRIPTION = "Checked from outside: tags & \"quotes\" <kept>"

# The unprivileged user the program is run as, and what tells this script,
# run again as that user, which page to save and what to expect of it.
OTHER_USER = "nobody"
AS_USER_PAGE = "VELLORAN_PAGES_AS_USER_PAGE"
AS_USER_EXPECT = "VELLORAN_PAGES_AS_USER_EXPECT"
NOT_PERMITTED = "but not change it"


def shoot(display, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        display.run("import", "-window", "root", os.path.join(SHOTS, name))


class HeadReader(html.parser.HTMLParser):
    """The head's title and meta elements of a serialised DOM."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.meta = {}
        self.title = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if tag == "meta" and values.get("name"):
            self.meta.setdefault(values["name"].lower(), values.get("content"))
        self._in_title = tag == "title" and self.title is None
        if self._in_title:
            self.title = ""

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


def read_in_chromium(path):
    """The page's title and named meta values as headless Chromium reads the file."""
    folder = tempfile.mkdtemp(prefix="velloran-chromium-")
    try:
        result = subprocess.run(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + os.path.join(folder, "profile"), "--dump-dom", "file://" + path],
            capture_output=True, timeout=120, env=dict(os.environ, HOME=folder))
        check(result.stdout, f"Chromium gave no DOM: {result.stderr.decode(errors='replace')[-500:]}")
        reader = HeadReader()
        reader.feed(result.stdout.decode("utf-8"))
        return reader
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def installed_page():
    """A page a Debian package ships, with a title and a head of its own."""
    for path in sorted(glob.glob("/usr/share/doc/**/*.html", recursive=True)):
        try:
            data = open(path, "rb").read()
        except OSError:
            continue
        if 2000 < len(data) < 200000 and re.search(rb"<head[ >]", data, re.I) and re.search(rb"<title>[^<]+</title>", data, re.I) \
                and not data.startswith((b"\xff\xfe", b"\xfe\xff")):
            return path
    return None


def open_file(display, wizard, path):
    """Open page…, From a file…, the path typed into the file dialog."""
    wizard.go("Generate")
    wizard.click(OPEN_PAGE)
    display.key("f")
    check(display.window(OPEN_DIALOG, 5), "Open page… did not offer a file dialog")
    display.type(path)
    display.key("Return")
    check(display.gone(OPEN_DIALOG, 5), "the file dialog did not close")
    opened = display.window(OPENED, 5)
    check(opened, "the page did not open")
    return opened


def close_opened(display):
    """Closes the opened page's window, which may stand over the step list."""
    display.key("Escape")
    check(display.gone(OPENED, 5), "Escape did not close the opened page's window")


def showing_text(program, text, exact=True, timeout=5.0, within=None):
    """A showing object of the program (or of a window of it) whose accessible
    name is (or holds) the text."""
    def fits(node):
        name = node.name or ""
        return name == text if exact else text in name

    def look():
        root = within or program.accessible.application()
        return root and find_node(root, fits, only_showing=True)
    return wait_for(look, timeout) if timeout else look()


def set_field(display, wizard, page, field, text):
    wizard.go(page)
    wizard.click(field)
    display.key("ctrl+a")
    display.type(text)


def save(display, wizard):
    """Save to page… and the diff it shows; gives the diff window."""
    wizard.go("Generate")
    wizard.click(SAVE_PAGE)
    diff = display.window(SAVE_DIALOG, 5)
    check(diff, "Save to page… showed no diff")
    return diff


def changed_span(old, new):
    """The bytes of old and of new between their common start and end."""
    start = 0
    while start < min(len(old), len(new)) and old[start] == new[start]:
        start += 1
    end = 0
    while end < min(len(old), len(new)) - start and old[-1 - end] == new[-1 - end]:
        end += 1
    return old[start:len(old) - end], new[start:len(new) - end], start


def check_only_description_changed(old, new):
    """The bytes that differ between old and new lie inside the description's
    element (or are a new one)."""
    was, now, at = changed_span(old, new)
    described = [m for m in re.finditer(rb"<meta[^>]*description[^>]*>", old, re.I)]
    if was:
        check(any(m.start() <= at and at + len(was) <= m.end() for m in described),
              f"bytes changed outside the description at {at}: {was[:200]!r} -> {now[:200]!r}")
    check(b"description" in now or b"Checked from outside" in now, f"the change is not the description: {now!r}")


def site_with(source):
    folder = tempfile.mkdtemp(prefix="velloran-site-")
    page = os.path.join(folder, "page.html")
    shutil.copyfile(source, page)
    return folder, page


def open_edit_save(display, binary):
    """An installed page opened, its description changed and saved: only that
    element's bytes differ, the backup holds the old file, Chromium reads the
    new description and the same title."""
    source = installed_page()
    check(source, "no HTML page under /usr/share/doc")
    folder, page = site_with(source)
    try:
        old = open(page, "rb").read()
        before = read_in_chromium(page)
        with wizard_session(display, binary, learn=True) as (program, wizard):
            open_file(display, wizard, page)
            shoot(display, "pages-opened.png")
            close_opened(display)
            set_field(display, wizard, "Description", DESCRIPTION, NEW_DESCRIPTION)
            save(display, wizard)
            shoot(display, "pages-diff.png")
            check(open(page, "rb").read() == old, "the page was written before the diff was confirmed")
            display.key("alt+s")
            check(display.gone(SAVE_DIALOG, 5), "Save did not close the diff")
            check(wait_for(lambda: open(page, "rb").read() != old, 5), "the page was not written")
        new = open(page, "rb").read()
        check(open(page + "~", "rb").read() == old, "the backup does not hold the old bytes")
        check(sorted(os.listdir(folder)) == ["page.html", "page.html~"], f"other files on disk: {os.listdir(folder)}")
        check_only_description_changed(old, new)
        after = read_in_chromium(page)
        check(after.meta.get("description") == NEW_DESCRIPTION,
              f"Chromium reads the description as {after.meta.get('description')!r}")
        check(after.title == before.title, f"the title changed: {before.title!r} -> {after.title!r}")
        others = {k: v for k, v in before.meta.items() if k != "description"}
        check(all(after.meta.get(k) == v for k, v in others.items()), "another meta value changed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def changed_on_disk(display, binary):
    """A page changed by someone else after it was opened is not overwritten:
    the program says so and, asked not to reload, leaves the file as the
    other one wrote it, with no backup and no temporary file."""
    folder = tempfile.mkdtemp(prefix="velloran-site-")
    page = os.path.join(folder, "page.html")
    with open(page, "wb") as out:
        out.write(b"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Mine</title>\r\n"
                  b"<meta name=\"author\" content=\"Ann\">\r\n</head>\r\n<body>x</body>\r\n</html>\r\n")
    try:
        with wizard_session(display, binary, learn=True) as (program, wizard):
            open_file(display, wizard, page)
            close_opened(display)
            set_field(display, wizard, "Author", AUTHOR, "Bo")
            theirs = open(page, "rb").read().replace(b"<body>x", b"<body>theirs")
            with open(page, "wb") as out:
                out.write(theirs)
            save(display, wizard)
            display.key("alt+s")
            # The message has the diff's title: told apart by what they show.
            check(wait_for(lambda: not showing_text(program, "Changes to the page's head", timeout=0), 5),
                  "Save did not close the diff")
            check(showing_text(program, "changed on disk", exact=False), "no message that the page changed on disk")
            shoot(display, "pages-changed-on-disk.png")
            display.key("alt+n")
            check(display.gone(SAVE_DIALOG, 5), "No did not close the message")
            check(open(page, "rb").read() == theirs, "the page changed on disk was overwritten")
            check(os.listdir(folder) == ["page.html"], f"files left on disk: {os.listdir(folder)}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def installed_site(count=24):
    """A folder holding copies of pages Debian packages ship, under their own paths."""
    folder = tempfile.mkdtemp(prefix="velloran-site-")
    pages = [p for p in sorted(glob.glob("/usr/share/doc/**/*.html", recursive=True)) if os.path.isfile(p)][:count]
    for path in pages:
        copy = os.path.join(folder, os.path.relpath(path, "/usr/share/doc"))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(path, copy)
    return folder, len(pages)


def check_folder(display, binary):
    """Check folder… over copies of installed pages: the summary counts every
    page, the table lists them, Return on a row opens its page; nothing on
    disk changes."""
    folder, count = installed_site()
    check(count > 1, "too few HTML pages under /usr/share/doc")
    before = {p: open(p, "rb").read() for p in glob.glob(folder + "/**/*.html", recursive=True) if os.path.isfile(p)}
    try:
        with wizard_session(display, binary, learn=True) as (program, wizard):
            wizard.go("Generate")
            wizard.click(CHECK_FOLDER)
            check(display.window(CHECK_WINDOW, 5), "Check folder… opened no window")
            window = program.accessible.window(CHECK_WINDOW)
            display.key("alt+f")
            # The folder dialog has the window's title: told apart by its own fields.
            check(wait_for(lambda: display.named(CHECK_WINDOW) == 2, 5),
                  "Choose folder… offered no folder dialog")
            display.type(folder)
            display.key("Return")
            check(wait_for(lambda: display.named(CHECK_WINDOW) == 1, 5),
                  "the folder dialog did not close")
            # The summary, read as a screen reader reads it: by its name.
            pages = re.compile(r"^%d pages? checked" % count)
            summary = showing_text(program, "pages checked", exact=False, timeout=30)
            check(summary and pages.match(summary.name), f"the summary does not count {count} pages: "
                  f"{summary.name if summary else None!r}")
            table = program.accessible.find("Pages checked", within=window)
            check(table, "the folder check shows no table")
            check(table.queryTable().nRows == count, f"the table lists {table.queryTable().nRows} of {count} pages")
            shoot(display, "pages-check-folder.png")
            display.click(*program.accessible.centre(table))
            display.key("Home", "Return")
            opened = display.window(OPENED, 5)
            check(opened, "Return on a row opened no page")
            page = showing_text(program, folder + "/", exact=False, within=program.accessible.window(OPENED))
            check(page, "the opened page's window does not name a page of the folder")
        after = {p: open(p, "rb").read() for p in glob.glob(folder + "/**/*.html", recursive=True) if os.path.isfile(p)}
        check(after == before, "checking the folder changed a page")
        check(not glob.glob(folder + "/**/*~", recursive=True), "checking the folder left files behind")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def save_as_this_user(display, binary):
    """Run by this script run again as another user: the page it is given
    opened, its description changed and saved after the diff; then either the
    message that this user may not change it is shown, or the page is
    written, as the caller expects. The caller checks the files."""
    page, expect = os.environ[AS_USER_PAGE], os.environ[AS_USER_EXPECT]
    old = open(page, "rb").read()
    with wizard_session(display, binary, learn=True) as (program, wizard):
        open_file(display, wizard, page)
        close_opened(display)
        set_field(display, wizard, "Description", DESCRIPTION, NEW_DESCRIPTION)
        save(display, wizard)
        display.key("alt+s")
        if expect == "refused":
            # The message has the diff's title: told apart by what it shows.
            message = showing_text(program, NOT_PERMITTED, exact=False, timeout=30)
            check(message, "no message that this user may not change the page")
            print(f"  shown: {message.name!r}", flush=True)
            check(not showing_text(program, "Changes to the page's head", timeout=0), "the diff is still shown")
        else:
            check(display.gone(SAVE_DIALOG, 30), "Save did not close the diff")
            check(wait_for(lambda: open(page, "rb").read() != old, 30), "the page was not written")
            check(not showing_text(program, NOT_PERMITTED, exact=False, timeout=0),
                  "a message says this user may not change its own page")


def as_user(account, binary, page, expect):
    """This script run again as the account, saving the page
    (save_as_this_user) on an Xvfb display, a D-Bus session and an
    accessibility bus of that account's own: nothing of root's is lent to it.
    Gives whether that run passed; what it said is printed."""
    print(f"  {account.pw_name} saves {os.path.basename(page)}, expecting it {expect}:", flush=True)
    home = tempfile.mkdtemp(prefix="velloran-user-")
    os.chown(home, account.pw_uid, account.pw_gid)
    try:
        # The checkout may lie where the account cannot read (under /root, a
        # CI runner's home): the scripts, the program and a sanitizer's
        # suppressions go with it into its own folder.
        kit = os.path.join(home, "kit")
        os.mkdir(kit)
        here = os.path.dirname(os.path.abspath(__file__))
        for script in glob.glob(os.path.join(here, "*.py")):
            shutil.copy(script, kit)
        shutil.copy(binary, os.path.join(kit, "velloran"))
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": home,
                       "LC_ALL": "C.UTF-8", AS_USER_PAGE: page, AS_USER_EXPECT: expect}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            options = os.environ.get(name)
            if options is None:
                continue
            parts = []
            for part in options.split(":"):
                key, _, value = part.partition("=")
                if key == "suppressions" and value:
                    value = shutil.copy(value, os.path.join(kit, name.lower() + ".supp"))
                parts.append(f"{key}={value}" if _ else part)
            environment[name] = ":".join(parts)
        for root, folders, files in os.walk(home):
            for name in folders + files:
                os.chown(os.path.join(root, name), account.pw_uid, account.pw_gid)
        try:
            result = subprocess.run(
                ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups", "--",
                 sys.executable, os.path.join(kit, os.path.basename(__file__)), os.path.join(kit, "velloran")],
                env=environment, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=400)
        except subprocess.TimeoutExpired as timeout:
            said = (timeout.stdout or b"").decode(errors="replace")
            raise Failure(f"the run as {account.pw_name} did not end: {said[-3000:]}")
        said = result.stdout.decode(errors="replace").rstrip()
        print("\n".join("  | " + line for line in said.splitlines()), flush=True)
        return result.returncode == 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def state(path):
    """What must not change of a file: its bytes, owner, group, mode and inode."""
    info = os.stat(path)
    return open(path, "rb").read(), info.st_uid, info.st_gid, info.st_mode, info.st_ino


def refused_as_another_user(display, binary):
    """The program run as an unprivileged user, who may write in the folder
    but not the root-owned 0644 page in it: Save to page… says the user may
    not change the page, and the page keeps its bytes, owner, mode and
    inode, with no backup or temporary file beside it. The same user's own
    page in that folder is saved, changed only in its description."""
    if os.geteuid() != 0:
        raise Skipped("running the program as another user needs root")
    try:
        account = pwd.getpwnam(OTHER_USER)
    except KeyError:
        raise Skipped(f"no user {OTHER_USER!r} to run the program as")
    source = installed_page()
    check(source, "no HTML page under /usr/share/doc")
    folder = tempfile.mkdtemp(prefix="velloran-site-")
    try:
        os.chown(folder, account.pw_uid, account.pw_gid)
        page = os.path.join(folder, "page.html")
        shutil.copyfile(source, page)
        os.chown(page, 0, 0)
        os.chmod(page, 0o644)
        before = state(page)
        refused = as_user(account, binary, page, "refused")
        # The files first: what happened to them says more than a missing message.
        after = state(page)
        changed = [what + ("" if what == "bytes" else f" {before[index]:o} -> {after[index]:o}" if what == "mode"
                           else f" {before[index]} -> {after[index]}")
                   for index, what in enumerate(("bytes", "owner", "group", "mode", "inode"))
                   if after[index] != before[index]]
        check(not changed, "the root-owned page changed: " + ", ".join(changed))
        check(os.listdir(folder) == ["page.html"], f"files left on disk: {sorted(os.listdir(folder))}")
        check(refused, f"the run as {account.pw_name} did not see the refusal")

        own = os.path.join(folder, "own.html")
        shutil.copyfile(source, own)
        os.chown(own, account.pw_uid, account.pw_gid)
        os.chmod(own, 0o644)
        old = open(own, "rb").read()
        saved = as_user(account, binary, own, "saved")
        check_only_description_changed(old, open(own, "rb").read())
        check(os.stat(own).st_uid == account.pw_uid, "the user's own page changed its owner")
        check(sorted(os.listdir(folder)) == ["own.html", "own.html~", "page.html"],
              f"other files on disk: {sorted(os.listdir(folder))}")
        check(state(page) == before, "saving the user's own page changed the root-owned one")
        check(saved, f"the run as {account.pw_name} did not see its own page saved")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


SCENARIOS = [open_edit_save, changed_on_disk, check_folder, refused_as_another_user]


def main():
    if os.environ.get(AS_USER_PAGE):
        return run_scenarios("pages as " + pwd.getpwuid(os.geteuid()).pw_name, [save_as_this_user],
                             sys.argv[:2], __doc__)
    return run_scenarios("pages", SCENARIOS, sys.argv, __doc__, extra_tools=["chromium"])


if __name__ == "__main__":
    sys.exit(main())
