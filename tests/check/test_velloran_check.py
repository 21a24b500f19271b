#!/usr/bin/python3
"""velloran-check run as a build script runs it: exit status, one diagnostic
line exactly, the JSON document parsed back, the SARIF log against the SARIF
2.1.0 JSON schema, GitHub's annotations and the lines as problem matchers
read them.

    test_velloran_check.py BINARY [debian-docs]

With "debian-docs" it checks the HTML pages Debian's packages ship under
/usr/share/doc instead and prints how many pages and findings there were.
"""
import csv
import gzip
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

try:
    import jsonschema
except ImportError:  # tools/deps.sh installs python3-jsonschema
    jsonschema = None

BINARY = None

SARIF_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "third_party", "sarif-schema",
                            "sarif-2.1.0-rtm.5.json.gz")

# GitHub's documented problem matcher for gcc-style output.
GITHUB_GCC_MATCHER = re.compile(r"^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error|note):\s+(.*)$")

# A URI reference as RFC 3986 allows its characters: unreserved, reserved, and % with two hex digits.
URI_REFERENCE = re.compile(r"^(?:[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]|%[0-9A-Fa-f]{2})*$")

CLEAN = (b"<!DOCTYPE html>\n<html><head><meta charset=utf-8>\n<title>Tea</title>\n"
         b"<meta name=\"description\" content=\"Fresh tea, every day.\">\n</head><body></body></html>\n")


def run(*args, cwd=None):
    return subprocess.run([BINARY, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, cwd=cwd)


def json_findings(document):
    """The JSON document's findings, the listing's problems first, each
    page's in the order of its source."""
    findings = list(document["problems"])
    for page in document["pages"]:
        findings += sorted(page["findings"], key=lambda f: (f["line"], f["column"]))
    return findings


MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "velloran-check.1")


def table_of_rules():
    """The table of rules as --list-rules prints it: id -> (level, summary)."""
    result = run("--list-rules")
    if result.returncode != 0 or result.stderr:
        raise RuntimeError("--list-rules failed: %r" % result.stderr)
    rules = {}
    for line in result.stdout.decode("utf-8").splitlines():
        rule, level, summary = line.split(None, 2)
        if rule in rules:
            raise RuntimeError("rule listed twice: " + rule)
        rules[rule] = (level, summary)
    return rules


def manual_rules():
    """The RULES section of the manual page: id -> level, each id once."""
    with open(MANUAL, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n.SH RULES\n"):text.index("\n.SH ", text.index("\n.SH RULES\n") + 1)]
    rules, level = {}, None
    for line in section.splitlines():
        if line.startswith("Warnings:"):
            level = "warning"
        elif line.startswith("Notes:"):
            level = "note"
        elif line.startswith(".BR ") and level:
            rule = line[4:].split()[0].replace("\\-", "-")
            if rule in rules:
                raise RuntimeError("rule named twice in the manual page: " + rule)
            rules[rule] = level
    return rules


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class VelloranCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_exit_status(self):
        write(self.root + "/clean/a.html", CLEAN)
        write(self.root + "/bad/a.html", b"<html><head>\r\n<title>Tea</title>\r\n</head></html>")
        clean = run(self.root + "/clean")
        self.assertEqual(clean.returncode, 0, clean.stdout)
        self.assertEqual(clean.stdout, b"")
        self.assertEqual(clean.stderr, b"velloran-check: 1 page, 0 warnings, 0 notes\n")
        self.assertEqual(run(self.root + "/bad").returncode, 1)
        # Notes alone do not fail a build.
        write(self.root + "/notes/a.html", CLEAN.replace(b"</head>", b"<meta name=keywords content=tea></head>"))
        notes = run(self.root + "/notes")
        self.assertEqual(notes.returncode, 0)
        self.assertIn(b": note: ", notes.stdout)
        for usage in ([], ["--format=xml", self.root], ["--bogus", self.root], ["--base-url=example.org", self.root],
                      ["--format", "xml", self.root], ["--base-url", "example.org", self.root]):
            result = run(*usage)
            self.assertEqual(result.returncode, 2, usage)
            self.assertEqual(result.stdout, b"")
            self.assertTrue(result.stderr.startswith(b"velloran-check: "), result.stderr)
        self.assertEqual(run(self.root + "/clean", self.root + "/nowhere").returncode, 2)
        # A page named by itself that cannot be read.
        os.mkfifo(self.root + "/pipe.html")
        self.assertEqual(run(self.root + "/pipe.html").returncode, 2)
        # Options end at "--".
        write(self.root + "/--help", CLEAN)
        self.assertEqual(run("--", self.root + "/--help").returncode, 0)

    def test_diagnostic_line(self):
        write(self.root + "/site/a.html",
              b"\xef\xbb\xbf<!DOCTYPE html>\r\n<html><head>\r\n  <title>Caf\xc3\xa9</title>\r\n"
              b"  <link rel=canonical href=\"https://example.org/gone.html\">\r\n</head></html>\r\n")
        result = run("--base-url=https://example.org/", self.root + "/site")
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.decode().splitlines()
        self.assertIn(self.root + "/site/a.html:4:3: warning: The canonical address names " + self.root
                      + "/site/gone.html, which does not exist. "
                      "<https://developers.google.com/search/docs/crawling-indexing/consolidate-duplicate-urls> "
                      "[canonical-missing-file]", lines)
        self.assertIn(self.root + "/site/a.html:2:13: warning: The page has no description, so search engines "
                      "make up its snippet from the page's text. "
                      "<https://developers.google.com/search/docs/appearance/snippet> [description-missing]", lines)
        # In the order of the source, as an editor steps through them: a
        # note before a warning when it stands first.
        write(self.root + "/order/p.html", b"<head><meta charset=utf-8><title>T</title><meta name=description content=d>\n"
              b"<meta name=author content=A>\n<meta name=robots content=noindex>\n</head>\n")
        places = [tuple(int(n) for n in line.split(":")[1:3])
                  for line in run(self.root + "/order").stdout.decode().splitlines()]
        self.assertEqual(places, [(2, 1), (3, 1)])
        # A page that cannot be read: the reason follows on the same line,
        # at 1:1 since problem matchers take no line without a place.
        os.makedirs(self.root + "/links")
        os.symlink("b.html", self.root + "/links/a.html")
        os.symlink("a.html", self.root + "/links/b.html")
        lines = run(self.root + "/links").stdout.decode().splitlines()
        self.assertIn(self.root + "/links/a.html:1:1: warning: \u201c" + self.root + "/links/a.html\u201d could not be "
                      "read. Too many levels of symbolic links "
                      "<https://developer.mozilla.org/en-US/docs/Glossary/Character_encoding> [file-unreadable]",
                      lines)
        # Without the base address the absolute address is left alone.
        self.assertNotIn(b"canonical-missing-file", run(self.root + "/site").stdout)

    def test_characters_as_the_preview_counts_them(self):
        # A letter with its accent and a thumb with its skin tone are one
        # character each, and the white space a result collapses is one.
        title = "Cafe\u0301 \t \U0001F44D\U0001F3FD".encode("utf-8")
        write(self.root + "/site/a.html", b"<meta charset=utf-8><title>" + title + b"</title>")
        document = json.loads(run("--format=json", self.root + "/site").stdout.decode("utf-8"))
        page = document["pages"][0]
        self.assertEqual(page["title"], "Cafe\u0301 \U0001F44D\U0001F3FD")
        self.assertEqual(page["title_characters"], 6)
        self.assertFalse(page["title_cut"])

    def test_json(self):
        write(self.root + "/site/a.html", CLEAN)
        write(self.root + "/site/b.html", CLEAN)
        write(self.root + "/site/c.htm", b"<title>" + b"W" * 40 + b"</title>")
        # A file name that is not UTF-8, with a quote and a tab in it.
        bad_name = os.fsencode(self.root) + b"/site/\xff\"q\"\t.html"
        with open(bad_name, "wb") as f:
            f.write(b"<title>x</title>")
        result = run("--format=json", self.root + "/site")
        self.assertEqual(result.returncode, 1)
        document = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual(document["program"], "velloran-check")
        pages = {os.path.basename(p["path"]): p for p in document["pages"]}
        self.assertEqual(len(pages), 4)
        self.assertIn("\ufffd\"q\"\t.html", pages)
        a = pages["a.html"]
        self.assertEqual(a["title"], "Tea")
        self.assertEqual(a["title_characters"], 3)
        self.assertEqual(a["title_place"], {"line": 3, "column": 1})
        duplicate = [f for f in a["findings"] if f["rule"] == "title-duplicate"]
        self.assertEqual(len(duplicate), 1)
        # The shared title is listed once with all its pages; the finding refers to it.
        shared = document["shared"][duplicate[0]["shared"]]
        self.assertEqual(shared, {"rule": "title-duplicate", "text": "Tea",
                                  "pages": [self.root + "/site/a.html", self.root + "/site/b.html"]})
        self.assertEqual(duplicate[0]["other_count"], 1)
        self.assertNotIn("others", duplicate[0])
        self.assertEqual(duplicate[0]["level"], "warning")
        self.assertTrue(duplicate[0]["source"].startswith("https://"))
        # Forty capital Ws run past 600 pixels of Arial at 20 px; the line gives the rule.
        c = pages["c.htm"]
        self.assertTrue(c["title_cut"])
        self.assertIn("title-cut", [f["rule"] for f in c["findings"]])
        self.assertIsNone(c["description"])
        summary = document["summary"]
        self.assertEqual(summary["pages"], 4)
        self.assertEqual(summary["warnings"],
                         sum(f["level"] == "warning" for p in document["pages"] for f in p["findings"]))

    def test_what_cannot_be_listed_is_reported(self):
        write(self.root + "/site/a.html", CLEAN)
        # Never opened: nobody writes to the pipe.
        os.mkfifo(self.root + "/site/pipe.html")
        skipped = run(self.root + "/site")
        self.assertEqual(skipped.returncode, 0, skipped.stdout)
        self.assertIn(b": note: ", skipped.stdout)
        self.assertIn(b"[file-skipped]", skipped.stdout)
        self.assertEqual(skipped.stderr, b"velloran-check: 1 page, 0 warnings, 1 note\n")
        # A page deeper than the system looks paths up is listed and read,
        # from its folder: its own findings, not "File name too long".
        fd = os.open(self.root + "/site", os.O_RDONLY | os.O_DIRECTORY)
        depth = 0
        while depth * 201 <= 4096:
            os.mkdir("d" * 200, dir_fd=fd)
            next_fd = os.open("d" * 200, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd, depth = next_fd, depth + 1
        with open(os.open("deep.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
            f.write(CLEAN.replace(b"<title>Tea</title>", b"<title>Deep tea</title>")
                    .replace(b"<meta name=\"description\" content=\"Fresh tea, every day.\">\n", b""))
        os.close(fd)
        os.unlink(self.root + "/site/pipe.html")
        deep = run(self.root + "/site")
        self.assertEqual(deep.returncode, 1, deep.stdout)
        lines = deep.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(self.root + "/site/" + "d" * 200 + "/"), lines[0][:300])
        self.assertIn("/deep.html:", lines[0])
        self.assertTrue(lines[0].endswith(" [description-missing]"), lines[0][-300:])
        self.assertEqual(deep.stderr, b"velloran-check: 2 pages, 1 warning, 0 notes\n")
        if os.geteuid() != 0:
            return
        # A folder this user may not search, as another user than root.
        write(self.root + "/closed/private/p.html", CLEAN)
        write(self.root + "/closed/a.html", CLEAN)
        os.chmod(self.dir.name, 0o755)
        os.chmod(self.root + "/closed/private", 0)
        try:
            closed = subprocess.run([BINARY, self.root + "/closed"], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120, user=65534, group=65534,
                                    extra_groups=[])
        finally:
            os.chmod(self.root + "/closed/private", 0o755)
        self.assertEqual(closed.returncode, 1, closed.stdout)
        self.assertIn(b"[folder-unreadable]", closed.stdout)
        self.assertEqual(closed.stderr, b"velloran-check: 1 page, 1 warning, 0 notes\n")

    def test_leftovers_of_saves_are_noted_and_kept(self):
        write(self.root + "/site/a.html", CLEAN)
        leftover = self.root + "/site/.a.html.velloran-0123456789abcdef"
        write(leftover, b"half a page")
        # Only a file older than the program looking at it is a leftover:
        # wait until the clock is past it by more than a clock tick.
        past = os.stat(leftover).st_ctime + 2 / os.sysconf("SC_CLK_TCK")
        deadline = time.monotonic() + 5
        while time.time() <= past and time.monotonic() < deadline:
            time.sleep(0.005)
        result = run(self.root + "/site")
        self.assertEqual(result.returncode, 0, result.stdout)
        # About the whole file: at 1:1, where problem matchers take it.
        self.assertIn(leftover.encode() + b":1:1: note: ", result.stdout)
        self.assertIn(b"[save-leftover]", result.stdout)
        self.assertTrue(os.path.exists(leftover))

    def test_csv(self):
        write(self.root + "/site/a.html", CLEAN)
        write(self.root + "/site/b,1.html", CLEAN.replace(b"<title>Tea</title>", b"<title>=1+2, \"tea\"</title>"))
        bad_name = os.fsencode(self.root) + b"/site/\xff\n.html"
        with open(bad_name, "wb") as f:
            f.write(b"<title>x</title>")
        result = run("--format=csv", self.root + "/site")
        self.assertEqual(result.returncode, 1)
        text = result.stdout.decode("utf-8")
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(rows[0][:4], ["path", "read", "encoding", "title"])
        self.assertEqual(len(rows), 4)
        self.assertTrue(all(len(row) == len(rows[0]) for row in rows))
        by_name = {os.path.basename(row[0]): dict(zip(rows[0], row)) for row in rows[1:]}
        self.assertEqual(by_name["a.html"]["title"], "Tea")
        self.assertEqual(by_name["a.html"]["title_characters"], "3")
        # A title a spreadsheet would run as a formula is text.
        self.assertEqual(by_name["b,1.html"]["title"], "'=1+2, \"tea\"")
        self.assertIn("\ufffd\n.html", by_name)
        self.assertTrue(text.endswith("\r\n"))
        # The same pages as the JSON document, in the same order.
        document = json.loads(run("--format=json", self.root + "/site").stdout.decode("utf-8"))
        self.assertEqual([row[0] for row in rows[1:]], [page["path"] for page in document["pages"]])
        for row, page in zip(rows[1:], document["pages"]):
            self.assertEqual(int(row[rows[0].index("warnings")]),
                             sum(f["level"] == "warning" for f in page["findings"]))

    # Names a URI, a workflow command or a diagnostic line must carry whole:
    # a colon, a comma, a percent sign, a space, URI delimiters, bytes that
    # are not UTF-8 and a letter that is.
    AWKWARD_NAMES = [b"a.html", b"x: y,%20 #?[]&.html", b"\xff\xfe caf\xc3\xa9.html", b"sub/b.htm"]

    def awkward_site(self):
        for name in self.AWKWARD_NAMES:
            write(os.fsencode(self.root) + b"/site/" + name, b"<title>x</title>\n<p>")
        write(self.root + "/site/c.html", CLEAN)
        os.mkfifo(self.root + "/site/pipe.html")  # a listing problem, never opened
        # Pages that cannot be read: findings about the whole file.
        os.makedirs(self.root + "/links")
        os.symlink("b.html", self.root + "/links/a.html")
        os.symlink("a.html", self.root + "/links/b.html")
        # A page named by itself, under no folder given.
        write(self.root + "/lone.html", CLEAN.replace(b"<meta charset=utf-8>", b""))
        return ["site", "links", "lone.html"]

    def test_option_values_in_either_form(self):
        write(self.root + "/site/a.html", CLEAN.replace(b"</head>", b"<link rel=canonical href=https://example.org/x>"
                                                        b"</head>"))
        for joined, apart in ((["--format=json"], ["--format", "json"]),
                              (["--format=csv"], ["--format", "csv"]),
                              (["--base-url=https://example.org/"], ["--base-url", "https://example.org/"])):
            one, two = run(*joined, self.root + "/site"), run(*apart, self.root + "/site")
            self.assertEqual((one.returncode, one.stdout), (two.returncode, two.stdout), apart)
        self.assertIn(b"[canonical-missing-file]", run("--base-url", "https://example.org/", self.root + "/site").stdout)
        # The value is the next argument whatever it looks like, as getopt takes it.
        self.assertEqual(run("--format", "--help", self.root + "/site").returncode, 2)
        for usage, option in ((["--format"], b"--format"), ([self.root + "/site", "--base-url"], b"--base-url")):
            result = run(*usage)
            self.assertEqual(result.returncode, 2, usage)
            self.assertEqual(result.stdout, b"")
            self.assertIn(b"option '" + option + b"' needs a value", result.stderr)

    def test_sarif(self):
        if jsonschema is None:
            self.fail("python3-jsonschema is not installed (tools/deps.sh installs it)")
        paths = self.awkward_site()
        result = run("--format", "sarif", *paths, cwd=self.root)
        self.assertEqual(result.returncode, run(*paths, cwd=self.root).returncode)
        log = json.loads(result.stdout.decode("utf-8"))
        with gzip.open(SARIF_SCHEMA) as f:
            schema = json.load(f)
        validator = jsonschema.Draft4Validator(schema, format_checker=jsonschema.Draft4Validator.FORMAT_CHECKER)
        self.assertEqual([error.message for error in validator.iter_errors(log)], [])
        # The validator does reject what the schema rules out.
        wrong = json.loads(result.stdout.decode("utf-8"))
        wrong["runs"][0]["results"][0]["level"] = "warn"
        self.assertFalse(validator.is_valid(wrong))

        self.assertEqual(log["version"], "2.1.0")
        self.assertEqual(len(log["runs"]), 1)
        sarif_run = log["runs"][0]
        driver = sarif_run["tool"]["driver"]
        self.assertEqual(driver["name"], "velloran-check")
        self.assertEqual(driver["version"], run("--version").stdout.decode().split()[-1])
        self.assertTrue(driver["informationUri"].startswith("https://"))
        ids = [rule["id"] for rule in driver["rules"]]
        self.assertEqual(len(ids), len(set(ids)))
        self.assertEqual(sarif_run["columnKind"], "unicodeCodePoints")
        bases = sarif_run["originalUriBaseIds"]
        self.assertEqual(sorted(base["uri"] for base in bases.values()),
                         ["file://" + urllib.parse.quote(self.root + "/" + folder + "/") for folder in ("links", "site")])

        # Finding for finding as the JSON document has them, the listing's first.
        document = json.loads(run("--format=json", *paths, cwd=self.root).stdout.decode("utf-8"))
        findings = list(document["problems"]) + [f for page in document["pages"] for f in page["findings"]]
        results = sarif_run["results"]
        self.assertEqual(len(results), len(findings))
        self.assertGreater(len(results), 10)
        named = set()
        for result, finding in zip(results, findings):
            self.assertEqual(result["ruleId"], finding["rule"])
            rule = driver["rules"][result["ruleIndex"]]
            self.assertEqual((rule["id"], rule["helpUri"]), (finding["rule"], finding["source"]))
            self.assertEqual(result["level"], finding["level"])
            self.assertEqual(result["message"]["text"], finding["message"])
            place = result["locations"][0]["physicalLocation"]
            location = place["artifactLocation"]
            self.assertRegex(location["uri"], URI_REFERENCE)
            # Under a folder given: relative to it; else the path as given.
            if "uriBaseId" in location:
                uri = bases[location["uriBaseId"]]["uri"] + location["uri"]
                self.assertFalse(location["uri"].startswith("/"), location)
            else:
                uri = location["uri"]
            self.assertRegex(uri, URI_REFERENCE)
            if uri.startswith("file://"):
                path = urllib.parse.unquote_to_bytes(uri[len("file://"):])
            else:
                path = os.fsencode(self.root) + b"/" + urllib.parse.unquote_to_bytes(uri)
            # The file's own bytes, whatever its name.
            self.assertTrue(os.path.lexists(path), path)
            self.assertEqual(path.decode("utf-8", "replace"), os.path.join(self.root, finding["path"]))
            named.add(os.path.relpath(path, os.fsencode(self.root)))
            # A finding about the whole file has no region.
            if finding["line"]:
                self.assertEqual(place["region"], {"startLine": finding["line"], "startColumn": finding["column"]})
            else:
                self.assertNotIn("region", place)
        self.assertEqual(named, {b"site/" + name for name in self.AWKWARD_NAMES}
                         | {b"site/c.html", b"site/pipe.html", b"links/a.html", b"links/b.html", b"lone.html"})

    def test_github_annotations(self):
        paths = self.awkward_site()
        write(self.root + "/site/new\nline\r.html", b"<title>x</title>")
        result = run("--format", "github", *paths, cwd=self.root)
        self.assertEqual(result.returncode, run(*paths, cwd=self.root).returncode)
        # The escapes GitHub documents: %, CR and LF everywhere, and : and , in a property.
        for escaped in (b"file=site/x%3A y%2C%2520 #?[]&.html,", b"file=site/new%0Aline%0D.html,",
                        b"title=file-unreadable::\xe2\x80\x9clinks/a.html\xe2\x80\x9d could not be read.%0A%0A"):
            self.assertIn(escaped, result.stdout)

        def unescape(text):
            for code, c in (("%0D", "\r"), ("%0A", "\n"), ("%3A", ":"), ("%2C", ","), ("%25", "%")):
                text = text.replace(code, c)
            return text

        annotations = []
        lines = result.stdout.decode("utf-8", "replace").split("\n")
        self.assertEqual(lines.pop(), "")
        for line in lines:
            match = re.fullmatch(r"::(warning|notice) ([^:\r\n]*)::([^\r\n]*)", line)
            self.assertIsNotNone(match, line)
            properties = dict(item.split("=", 1) for item in match.group(2).split(","))
            self.assertLessEqual(set(properties), {"file", "line", "col", "title"})
            annotations.append((match.group(1), unescape(properties["file"]), int(properties.get("line", 0)),
                                int(properties.get("col", 0)), unescape(properties["title"]),
                                unescape(match.group(3))))
        document = json.loads(run("--format=json", *paths, cwd=self.root).stdout.decode("utf-8"))
        expected = [("warning" if f["level"] == "warning" else "notice", f["path"], f["line"], f["column"], f["rule"],
                     f["message"] + " <" + f["source"] + ">") for f in json_findings(document)]
        self.assertEqual(annotations, expected)

    def test_lines_as_problem_matchers_read_them(self):
        paths = self.awkward_site()
        os.symlink("gone.html", self.root + "/site/dangling.html")
        result = run(*paths, cwd=self.root)
        document = json.loads(run("--format=json", *paths, cwd=self.root).stdout.decode("utf-8"))
        findings = json_findings(document)
        self.assertTrue(any(f["line"] == 0 for f in findings))
        lines = result.stdout.split(b"\n")
        self.assertEqual(lines.pop(), b"")
        self.assertEqual(len(lines), len(findings))
        matched = []
        for line, finding in zip(lines, findings):
            match = GITHUB_GCC_MATCHER.match(line.decode("utf-8", "replace"))
            self.assertIsNotNone(match, line)
            file, line_number, column, severity, message = match.groups()
            self.assertEqual((file, int(line_number), int(column), severity),
                             (finding["path"], finding["line"] or 1, finding["column"] or 1, finding["level"]))
            self.assertTrue(message.endswith("[" + finding["rule"] + "]"), message)
            matched.append((finding["path"], finding["line"] or 1, finding["column"] or 1))
        # Vim's own reading with its default 'errorformat' (%f:%l:%c: %m among others).
        vim = shutil.which("vim")
        if vim is None:
            print("vim is not installed: the lines were not read with Vim's errorformat", file=sys.stderr)
            return
        with open(self.root + "/out.txt", "wb") as f:
            f.write(result.stdout)
        subprocess.run([vim, "-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "cgetfile out.txt",
                        "-c", "call writefile(map(getqflist(), {_, e -> e.valid . ':' . e.lnum . ':' . e.col . ':'"
                              " . bufname(e.bufnr)}), 'qf.txt')", "-c", "qa!"],
                       cwd=self.root, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60, check=True)
        with open(self.root + "/qf.txt", "rb") as f:
            entries = [line.split(b":", 3) for line in f.read().split(b"\n") if line]
        self.assertEqual([(valid, path.decode("utf-8", "replace"), int(lnum), int(col))
                          for valid, lnum, col, path in entries],
                         [(b"1", path, lnum, col) for path, lnum, col in matched])

    def test_help_and_version(self):
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^velloran-check \(Velloran\) \d+\.\d+\.\d+\n$")
        usage = run("--help")
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith(b"Usage: velloran-check "))
        self.assertIn(b"Liberation Sans", usage.stdout)
        for format in (b"text", b"json", b"csv", b"sarif", b"github"):
            self.assertIn(b"\n    " + format + b" ", usage.stdout)
        self.assertIn(b"--list-rules", usage.stdout)

    def test_rule_list(self):
        rules = table_of_rules()
        for rule, (level, summary) in rules.items():
            self.assertRegex(rule, r"^[a-z]+(-[a-z]+)+$")
            self.assertIn(level, ("warning", "note"), rule)
            self.assertTrue(summary.endswith("."), rule)
        # The manual page names each rule at its level: the two cannot drift.
        self.assertEqual(manual_rules(), {rule: level for rule, (level, _) in rules.items()})
        document = json.loads(run("--list-rules", "--format=json").stdout.decode("utf-8"))
        self.assertEqual({r["id"]: (r["level"], r["summary"]) for r in document["rules"]}, rules)
        self.assertTrue(all(r["source"].startswith("https://") for r in document["rules"]))
        self.assertEqual([r["id"] for r in document["rules"]], list(rules))
        for usage in (["--list-rules", self.root], ["--list-rules", "--format=csv"]):
            result = run(*usage)
            self.assertEqual(result.returncode, 2, usage)
            self.assertEqual(result.stdout, b"")

    def test_findings_follow_the_table(self):
        # Pages that make most rules speak, folder problems among them.
        head = b"<html><head><meta charset=utf-8><title>T</title><meta name=description content=d>\n"
        write(self.root + "/site/a.html", head
              + b"<meta name=robots content=noindex><link rel=canonical href=missing.html>"
              b"<meta property=og:image content=img.png><meta name=theme-color content=nocolour>"
              b"<meta name=keywords content=a><meta name=language content=English>"
              b"<meta name=revisit-after content=7><meta name=author content=x><meta name=rating content=general>"
              b"<meta name=copyright content=c><meta http-equiv=refresh content=\"5; url=o.html\">"
              b"<meta http-equiv=Page-Enter content=x><meta name=keywords content=b><title>Again</title>"
              b"</head><body><meta name=x content=y></body></html>\n")
        write(self.root + "/site/b.html", head
              + b"<meta name=robots content=\"INDEX, FOLLOW\"><link rel=canonical href=/c>"
              b"<meta property=og:image:alt content=alt><meta name=twitter:card content=summary_large_image>"
              b"<meta http-equiv=refresh content=x><meta name=rating content=adult></head></html>\n")
        write(self.root + "/site/c.html", b"<html><head><meta charset=utf-8>"
              b"<link rel=canonical href=https://example.org/x><meta http-equiv=refresh content=\"0; url=/y\">"
              b"</head><body><title>" + b"W" * 40 + b"</title></body></html>\n")
        write(self.root + "/site/d.html", b"<html><head><meta charset=bogus-9><title>x</title></head></html>")
        write(self.root + "/site/e.html", b"<html><head><title>caf\xe9</title></head></html>")
        write(self.root + "/site/f.html", b"<html><head><meta charset=utf-8><title>caf\xe9</title></head></html>")
        os.mkfifo(self.root + "/site/pipe.html")
        os.symlink(".", self.root + "/site/loop")
        os.symlink("nowhere.html", self.root + "/site/dangling.html")
        result = run("--format=json", "--base-url=https://example.org/", self.root + "/site", self.root + "/gone")
        self.assertEqual(result.returncode, 2)
        document = json.loads(result.stdout.decode("utf-8"))
        findings = document["problems"] + [f for page in document["pages"] for f in page["findings"]]
        rules = table_of_rules()
        sources = {r["id"]: r["source"] for r in json.loads(run("--list-rules", "--format=json").stdout)["rules"]}
        for finding in findings:
            self.assertIn(finding["rule"], rules)
            self.assertEqual(finding["level"], rules[finding["rule"]][0], finding)
            # Only a rule about an element cites the page of the element's kind.
            if finding["rule"] not in ("tag-in-body", "tag-duplicate"):
                self.assertEqual(finding["source"], sources[finding["rule"]], finding)
        self.assertGreater(len({f["rule"] for f in findings}), 35)


def debian_docs():
    result = subprocess.run([BINARY, "--format=json", "/usr/share/doc"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=600)
    if result.returncode not in (0, 1):
        print(result.stderr.decode(errors="replace"))
        return 1
    document = json.loads(result.stdout.decode("utf-8"))
    rules = {}
    for page in document["pages"]:
        for finding in page["findings"]:
            rules[finding["rule"]] = rules.get(finding["rule"], 0) + 1
    summary = document["summary"]
    print("/usr/share/doc: %d pages, %d warnings, %d notes, %d listing problems"
          % (summary["pages"], summary["warnings"], summary["notes"], len(document["problems"])))
    for rule, count in sorted(rules.items(), key=lambda item: -item[1]):
        print("  %6d %s" % (count, rule))
    # Every id printed is one of the table's, which CI scripts filter on.
    printed = set(rules) | {problem["rule"] for problem in document["problems"]}
    unknown = sorted(printed - set(table_of_rules()))
    if unknown:
        print("rules not in --list-rules: " + ", ".join(unknown))
        return 1
    return 0


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "debian-docs":
        sys.exit(debian_docs())
    unittest.main(argv=[sys.argv[0], "-v"])
