#!/usr/bin/env python3
"""The title and the description velloran-check reads from a page are the ones
headless Chromium reads: document.title, and the head's description. Pages
whose head ends or goes on in ways a parser without scripting reads
otherwise."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = None

# Written into the body's end, after the head is built: what Chromium read.
PROBE = (b"<script>var d=document.querySelector('head meta[name=description]');"
         b"document.documentElement.setAttribute('data-probe',JSON.stringify("
         b"{title:document.title,description:d?d.content:null,mode:document.compatMode}))</script>")

PAGES = {
    "tag manager's image before the title":
        b"<!DOCTYPE html><html><head><meta charset=utf-8><noscript><img src=x.gif height=1 width=1></noscript>"
        b"<title>T</title><meta name=description content=d></head><body>",
    "a title inside noscript":
        b"<!DOCTYPE html><html><head><noscript><title>Inner</title></noscript><title>Outer</title>"
        b"<meta name=description content=d></head><body>",
    "an iframe inside noscript, no head tag":
        b"<!DOCTYPE html>\n<noscript><iframe src=x></iframe></noscript>\n<meta name=description content=d>"
        b"<title>T</title><p>x",
    "a title in the body":
        b"<!DOCTYPE html>\n<head><meta name=description content=d></head>\n<body>\n<title> In  body </title>",
    "a title after text":
        b"<!DOCTYPE html>\n<meta name=description content=d>\nText\n<title>Late</title>",
    "an SVG title":
        b"<!DOCTYPE html><head><meta name=description content=d></head><body><svg><title>Icon</title></svg>",
    "a description in the body":
        b"<!DOCTYPE html><head><title>T</title></head><body><meta name=description content=d>",
}


def chromium_reads(path, folder):
    result = subprocess.run(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--no-first-run", "--user-data-dir=" + os.path.join(folder, "profile"), "--dump-dom", "file://" + path],
        capture_output=True, timeout=120, env=dict(os.environ, HOME=folder))
    dom = result.stdout.decode("utf-8", errors="replace")
    start = dom.find('data-probe="')
    if start < 0:
        raise AssertionError("Chromium gave no probe: " + result.stderr.decode(errors="replace")[-500:])
    value = dom[start + 12:dom.find('"', start + 12)]
    value = value.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    return json.loads(value)


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class HeadAsChromium(unittest.TestCase):
    def test_title_and_description(self):
        folder = tempfile.mkdtemp(prefix="velloran-head-")
        try:
            for name, page in PAGES.items():
                with self.subTest(name):
                    path = os.path.join(folder, "page.html")
                    with open(path, "wb") as f:
                        f.write(page + PROBE)
                    browser = chromium_reads(path, folder)
                    result = subprocess.run([BINARY, "--format=json", path], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, timeout=120)
                    ours = json.loads(result.stdout)["pages"][0]
                    self.assertEqual(ours["title"] or "", browser["title"])
                    self.assertEqual(ours["description"], browser["description"])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
