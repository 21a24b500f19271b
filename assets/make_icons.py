#!/usr/bin/env python3
"""Writes Velloran's vector artwork: the step-list pictures, the two group
header icons, the application icon (also as .ico) and the page title pictures.

Run it from anywhere; it rewrites the SVG files beside it. The pictures are
plain SVG so they stay sharp at any scale factor."""

import math
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def svg(size_w, size_h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size_w}" height="{size_h}" '
            f'viewBox="0 0 {size_w} {size_h}">\n{body}\n</svg>\n')


def write(path, text):
    with open(os.path.join(HERE, path), "w", encoding="utf-8") as f:
        f.write(text)


def tower(extra=""):
    return ('<rect x="4" y="1.5" width="8" height="13" rx="1" fill="#c8c8c8" stroke="#505050"/>'
            '<rect x="5.5" y="3.5" width="5" height="1.5" fill="#707070"/>'
            '<rect x="5.5" y="6" width="5" height="1.5" fill="#707070"/>'
            '<circle cx="8" cy="12" r="0.9" fill="#30a030"/>' + extra)


def page(extra=""):
    return ('<path d="M3 1.5h7l3 3v10H3z" fill="#ffffff" stroke="#6070a0"/>'
            '<path d="M10 1.5v3h3" fill="#dde4f4" stroke="#6070a0"/>' + extra)


def badge():
    return ('<circle cx="12" cy="12" r="3.2" fill="#2f6fd8" stroke="#ffffff" stroke-width="0.8"/>'
            '<path d="M10.6 12h2.8M12 10.6v2.8" stroke="#ffffff" stroke-width="1"/>')


def text_lines(ys, x1=5, x2=11, colour="#8090b0"):
    return "".join(f'<path d="M{x1} {y}h{x2 - x1}" stroke="{colour}" stroke-width="1"/>' for y in ys)


def star(cx, cy, r, fill):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append(f"{cx + rr * math.cos(a):.2f},{cy + rr * math.sin(a):.2f}")
    return f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="#a07000" stroke-width="0.5"/>'


def cog(cx, cy, r_out, r_in, teeth, fill, stroke):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        rr = r_out if (i % 4) in (1, 2) else r_in
        pts.append(f"{cx + rr * math.cos(a):.2f},{cy + rr * math.sin(a):.2f}")
    return (f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{stroke}" stroke-width="1"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r_in * 0.42:.2f}" fill="#fff4e0" stroke="{stroke}"/>')


# The 17 pictures of the step list, 16 x 16, in image-list order.
STEPS = [
    ("tower-star", tower(star(12, 4, 3.6, "#ffc820"))),
    ("tower", tower()),
    ("disc-pyramid", '<circle cx="8" cy="8" r="6.5" fill="#2f6fd8" stroke="#123c8c"/>'
                     '<path d="M8 3.5L12.5 11.5H3.5z" fill="#ffd830" stroke="#a07000" stroke-width="0.6"/>'),
    ("figure-green", '<circle cx="8" cy="5" r="3" fill="#40b040" stroke="#1d6a1d"/>'
                     '<path d="M2 15c0-4 2.5-6 6-6s6 2 6 6z" fill="#40b040" stroke="#1d6a1d"/>'),
    ("tower-alert", tower('<rect x="11" y="1" width="4" height="9" rx="1" fill="#e02020"/>'
                          '<path d="M13 2.5v4.5" stroke="#fff" stroke-width="1.3"/>'
                          '<circle cx="13" cy="8.6" r="0.7" fill="#fff"/>')),
    ("globe", '<circle cx="8" cy="8" r="6.5" fill="#4a90e2" stroke="#1b4f9c"/>'
              '<ellipse cx="8" cy="8" rx="2.8" ry="6.5" fill="none" stroke="#d8ecff" stroke-width="0.8"/>'
              '<path d="M1.5 8h13M2.6 4.5h10.8M2.6 11.5h10.8" stroke="#d8ecff" stroke-width="0.8"/>'
              '<path d="M4 4.5c1.5 1 2 3 1 4.5s-.5 3 1 4" fill="none" stroke="#3cb043" stroke-width="1.6"/>'),
    ("question", '<circle cx="8" cy="8" r="6.8" fill="#ffffff" stroke="#b01818" stroke-width="1.2"/>'
                 '<path d="M5.8 6.2a2.2 2.2 0 1 1 3.3 1.9c-.8.5-1.1.9-1.1 1.9" fill="none" '
                 'stroke="#d01010" stroke-width="1.8" stroke-linecap="round"/>'
                 '<circle cx="8" cy="12.3" r="1.1" fill="#d01010"/>'),
    ("refresh", '<path d="M13 8a5 5 0 1 1-1.6-3.7" fill="none" stroke="#1f5fd0" stroke-width="2.2"/>'
                '<path d="M13.8 1.8v4.6H9.2z" fill="#1f5fd0"/>'),
    ("chevrons-down", '<path d="M3 2.5l5 4.5 5-4.5M3 8.5l5 4.5 5-4.5" fill="none" stroke="#28a028" '
                      'stroke-width="2.4" stroke-linejoin="round" stroke-linecap="round"/>'),
    ("page-badge", page(text_lines([6, 8, 10])) + badge()),
    ("page-highlight-badge", page('<rect x="4.5" y="5" width="4" height="2" fill="#ffe040"/>'
                                  '<rect x="6.5" y="9" width="4" height="2" fill="#ffe040"/>'
                                  + text_lines([6, 8, 10])) + badge()),
    ("figure-blue", '<circle cx="8" cy="3" r="2.2" fill="#2f6fd8" stroke="#123c8c" stroke-width="0.6"/>'
                    '<path d="M5 6.5h6l-.8 4.5H9.5L9 15H7l-.5-4H5.8z" fill="#2f6fd8" stroke="#123c8c" '
                    'stroke-width="0.6"/>'),
    ("seal", cog(8, 7, 6.5, 5.2, 10, "#ffd030", "#b08000")
             + '<path d="M5 11l-1.5 4.5 2-1 1 1.5 1-4M11 11l1.5 4.5-2-1-1 1.5-1-4" fill="#e0a000"/>'),
    ("copyright", '<circle cx="8" cy="8" r="6.5" fill="#ffffff" stroke="#000000" stroke-width="1.5"/>'
                  '<path d="M10.4 6a3 3 0 1 0 0 4" fill="none" stroke="#000000" stroke-width="1.7"/>'),
    ("head-question", '<path d="M3 15v-3.2C1.5 10.5 1 9 1.3 7 1.8 3.5 4.5 1.5 8 1.5c3.2 0 5.5 2.3 5.5 5.3l1.3 '
                      '2.7h-1.3v2.3c0 .9-.6 1.5-1.6 1.5H10V15z" fill="#404858"/>'
                      '<path d="M6 5.5a1.8 1.8 0 1 1 2.7 1.6c-.6.4-.8.7-.8 1.5" fill="none" stroke="#ff3030" '
                      'stroke-width="1.4" stroke-linecap="round"/>'
                      '<circle cx="7.9" cy="10.4" r="0.9" fill="#ff3030"/>'),
    ("page-pen", page(text_lines([6, 8], 5, 9))
                 + '<path d="M4.5 13.5l8-8" stroke="#d02828" stroke-width="1.8" stroke-linecap="round"/>'),
    ("box-tick", '<rect x="1.5" y="3.5" width="11" height="11" rx="1" fill="#ffffff" stroke="#40587a"/>'
                 '<path d="M3.5 8.5l3 3 8-9.5" fill="none" stroke="#1f9a1f" stroke-width="2.2" '
                 'stroke-linecap="round" stroke-linejoin="round"/>'),
]

HEADER_STEPS = (
    '<path d="M2 8h10l3 3h13v17H2z" fill="#3f9f2f" stroke="#1f5f14"/>'
    '<path d="M2 28l4-13h25l-4 13z" fill="#7fd05a" stroke="#1f5f14"/>'
    '<path d="M12 4l5 6h-3v7h-4v-7H7z" fill="#2466d6" stroke="#0d3c8c" stroke-width="0.8"/>'
    '<path d="M22 27l5-6h-3v-7h-4v7h-3z" fill="#e02a2a" stroke="#8c0d0d" stroke-width="0.8"/>'
)

HEADER_SETTINGS = cog(16, 16, 14.5, 11, 10, "#f59a23", "#a35a00")

APP_ICON = (
    '<path d="M3 3h6.5l6.5 17 6.5-17H29L19 28h-6z" fill="#ffffff" stroke="#1b3f8f" stroke-width="0.8"/>'
    '<text x="31" y="31" text-anchor="end" font-family="Liberation Sans, Arial, sans-serif" '
    'font-weight="bold" font-size="9" fill="#ffffff" stroke="#1b3f8f" stroke-width="0.4">2.0</text>'
)

TITLES = ["Introduction", "Keywords", "Description", "Language", "Robots", "Revisit",
          "Author", "Rating", "Copyright", "Refresh", "Transitions", "Generate"]


def title_svg(title):
    # ">> " and the title in small capitals: the first letter full size, the
    # rest as smaller capitals. One text run, so the space after ">>" takes
    # its place from the font actually drawn; a no-break space, as a renderer
    # may drop a plain one at a run's edge. Qt's SVG renderer takes the whole
    # font-family value as one name, so it names one face (Arial's metrics).
    font = 'font-family="Liberation Sans" font-weight="bold" fill="#1f4fcf"'
    body = ('<rect width="150" height="30" fill="#ffffff"/>'
            f'<text x="2" y="22" {font}><tspan font-size="17">&gt;&gt;&#160;{title[0]}</tspan>'
            f'<tspan font-size="13">{title[1:].upper()}</tspan></text>')
    return svg(150, 30, body)


def main():
    for index, (name, body) in enumerate(STEPS):
        write(f"steps/{index:02d}-{name}.svg", svg(16, 16, body))
    write("icons/steps-header.svg", svg(32, 32, HEADER_STEPS))
    write("icons/settings-header.svg", svg(32, 32, HEADER_SETTINGS))
    write("icons/velloran.svg", svg(32, 32, APP_ICON))
    for index, title in enumerate(TITLES, start=1):
        write(f"titles/{index:02d}-{title.lower()}.svg", title_svg(title))
    # Windows builds take the application icon as .ico (ImageMagick).
    if shutil.which("convert"):
        subprocess.run(["convert", "-background", "none", os.path.join(HERE, "icons/velloran.svg"),
                        "-define", "icon:auto-resize=32,16", os.path.join(HERE, "icons/velloran.ico")],
                       check=True)


if __name__ == "__main__":
    main()
