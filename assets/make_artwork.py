#!/usr/bin/python3
"""Paints Velloran's artwork, shown by the splash and the about window:
400 x 300, the name and "2.0" in light-blue lettering over blue shards,
darkest at the lower left where the about window's white lines stand.

Needs Debian's python3-pil, fonts-liberation and libjpeg-turbo-progs (cjpeg).
Writes artwork.jpg beside this script as a progressive JFIF JPEG in the
fourteen scans of artwork-scans.txt."""

import os
import math
import random
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 400, 300
FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"


def shade(x, y):
    # 0 at the lower-left corner, 1 at the upper right.
    return min(1.0, max(0.0, 0.55 * x / W + 0.45 * (1 - y / H)))


def blue(t, jitter):
    t = min(1.0, max(0.0, t + jitter))
    return (int(8 + 70 * t), int(20 + 120 * t), int(60 + 180 * t))


def main():
    rng = random.Random(2026)
    img = Image.new("RGB", (W, H))
    draw = ImageDraw.Draw(img)
    for y in range(H):
        for x in range(0, W, 4):
            draw.line([(x, y), (x + 3, y)], fill=blue(shade(x, y) * 0.8, 0))

    # Shards: long thin triangles fanning from points off the upper right.
    for _ in range(140):
        cx, cy = rng.uniform(-40, W + 40), rng.uniform(-40, H + 40)
        length = rng.uniform(40, 190)
        angle = rng.uniform(0, 6.283)
        tip = (cx + length * math.cos(angle), cy + length * math.sin(angle))
        spread = rng.uniform(0.08, 0.35)
        side = rng.uniform(10, 45)
        a = (cx + side * math.cos(angle + 1.57 + spread), cy + side * math.sin(angle + 1.57 + spread))
        b = (cx + side * math.cos(angle - 1.57 - spread), cy + side * math.sin(angle - 1.57 - spread))
        t = shade(cx, cy)
        draw.polygon([a, b, tip], fill=blue(t, rng.uniform(-0.25, 0.2)))
        if rng.random() < 0.5:
            draw.line([a, tip], fill=blue(t, 0.35), width=1)
    img = img.filter(ImageFilter.SMOOTH)

    # The lower-left corner stays dark enough for white text.
    corner = Image.new("L", (W, H), 0)
    ImageDraw.Draw(corner).rectangle([0, 250, 200, H], fill=150)
    corner = corner.filter(ImageFilter.GaussianBlur(18))
    img = Image.composite(Image.new("RGB", (W, H), (4, 10, 34)), img, corner)

    draw = ImageDraw.Draw(img)
    name_font = ImageFont.truetype(FONT, 64)
    ver_font = ImageFont.truetype(FONT, 40)
    for dx, dy, colour in ((3, 3, (2, 10, 40)), (0, 0, (170, 215, 255))):
        draw.text((40 + dx, 92 + dy), "Velloran", font=name_font, fill=colour)
        draw.text((282 + dx, 168 + dy), "2.0", font=ver_font, fill=colour)

    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "artwork.ppm")
        img.save(ppm)
        out = os.path.join(HERE, "artwork.jpg")
        with open(out, "wb") as f:
            subprocess.run(["cjpeg", "-quality", "88", "-optimize",
                            "-scans", os.path.join(HERE, "artwork-scans.txt"), ppm],
                           stdout=f, check=True)


if __name__ == "__main__":
    main()
