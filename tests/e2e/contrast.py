#!/usr/bin/python3
"""Contrast of text in regions of a screenshot, after WCAG 2.

    contrast.py IMAGE NAME:X,Y,W,H[:text|:dark] ...

For each region: its background is its most frequent colour, its text the pixel that contrasts
most with that background; prints the ratio of the two. A region marked "text" (the default) fails
below 4.5:1; one marked "dark" fails unless its background is dark (relative luminance below 0.2),
which shows that a control draws its own background in a dark theme's colours. Exit status 1 when
any region fails, 2 on bad input.
"""
import collections
import subprocess
import sys


def read_ppm(path):
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments start with '#'
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    width, height, pixels = read_ppm(argv[1])
    failed = 0
    for spec in argv[2:]:
        parts = spec.split(":")
        name, box = parts[0], [int(v) for v in parts[1].split(",")]
        kind = parts[2] if len(parts) > 2 else "text"
        x0, y0, w, h = box
        if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
            print(f"{name}: region {box} outside the {width}x{height} image")
            return 2
        colours = collections.Counter()
        for y in range(y0, y0 + h):
            row = (y * width + x0) * 3
            for x in range(w):
                colours[tuple(pixels[row + 3 * x:row + 3 * x + 3])] += 1
        background = colours.most_common(1)[0][0]
        text = max(colours, key=lambda c: ratio(c, background))
        r = ratio(text, background)
        hexes = "#%02x%02x%02x" % background, "#%02x%02x%02x" % text
        if kind == "dark":
            ok = luminance(background) < 0.2
            print(f"{name}: background {hexes[0]} (luminance {luminance(background):.2f}), "
                  f"text {hexes[1]}, contrast {r:.2f}:1 {'dark' if ok else 'NOT DARK'}")
        else:
            ok = r >= 4.5
            print(f"{name}: text {hexes[1]} on {hexes[0]}, contrast {r:.2f}:1 {'ok' if ok else 'BELOW 4.5'}")
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
