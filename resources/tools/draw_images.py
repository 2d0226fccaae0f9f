#!/usr/bin/env python3
"""Draws the program's own artwork: the logo, the window-button and menu glyphs, and the
indicator, branch and dock images of the grey style sheets.

Run once after changing a drawing; the PNG files are committed so the build needs no tools:
    python3 resources/tools/draw_images.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)
SAMPLES = 4  # per axis, for antialiased edges


def write_png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                  + chunk(b"IEND", b""))


def render(width, height, layers):
    """layers: (inside(x, y) -> bool, colour(x, y) -> (r, g, b, a)), painted in order."""
    pixels = [0.0] * (width * height * 4)
    step = 1.0 / SAMPLES
    for inside, colour in layers:
        for py in range(height):
            for px in range(width):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = colour(px + 0.5, py + 0.5)
                alpha = a / 255.0 * hits / (SAMPLES * SAMPLES)
                i = (py * width + px) * 4
                under = pixels[i + 3]
                out = alpha + under * (1 - alpha)
                for c, value in enumerate((r, g, b)):
                    pixels[i + c] = (value * alpha + pixels[i + c] * under * (1 - alpha)) / out if out else 0
                pixels[i + 3] = out
    result = []
    for i in range(0, len(pixels), 4):
        result += [round(pixels[i]), round(pixels[i + 1]), round(pixels[i + 2]), round(pixels[i + 3] * 255)]
    return result


# Shapes as inside-tests.
def segment(x1, y1, x2, y2, thickness):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2)) if length2 else 0.0
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= thickness / 2

    return inside


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return left <= x <= right and top <= y <= bottom and math.hypot(x - cx, y - cy) <= radius

    return inside


def frame(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def ring(cx, cy, r, width):
    return lambda x, y: r - width <= math.hypot(x - cx, y - cy) <= r


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def union(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


def solid(r, g, b, a=255):
    return lambda x, y: (r, g, b, a)


def vertical_gradient(top, bottom, height):
    def colour(x, y):
        t = max(0.0, min(1.0, y / height))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))

    return colour


def save(folder, name, size, layers):
    os.makedirs(os.path.join(RESOURCES, folder), exist_ok=True)
    write_png(os.path.join(RESOURCES, folder, name), size, size, render(size, size, layers))


GLYPH = solid(235, 235, 240)


def logo():
    # A rounded tile in a teal-to-indigo gradient with a white V whose right arm ends in a key bit.
    s = 128
    tile = rounded_rect(4, 4, 124, 124, 26)
    v = union(segment(34, 36, 62, 94, 15), segment(62, 94, 92, 36, 15))
    bit = union(segment(92, 36, 104, 36, 9), segment(104, 36, 104, 46, 7))
    return [(tile, vertical_gradient((24, 176, 170, 255), (72, 52, 180, 255), s)),
            (rounded_rect(10, 10, 118, 64, 22), solid(255, 255, 255, 28)),
            (union(v, bit), solid(255, 255, 255))]


def window_glyphs():
    s = 32
    return {
        "icon_window_minimize.png": [(segment(8, 22, 24, 22, 2.6), GLYPH)],
        "icon_window_maximize.png": [(frame(rounded_rect(7, 7, 25, 25, 2), rounded_rect(9.6, 9.6, 22.4, 22.4, 0.5)),
                                      GLYPH)],
        "icon_window_restore.png": [
            (frame(rounded_rect(11, 6, 26, 21, 2), rounded_rect(13.4, 8.4, 23.6, 18.6, 0.5)), GLYPH),
            (rounded_rect(5, 11.5, 21, 27, 2), solid(0, 0, 0, 0)),
            (frame(rounded_rect(6, 11, 21, 26, 2), rounded_rect(8.4, 13.4, 18.6, 23.6, 0.5)), GLYPH)],
        "icon_window_close.png": [(union(segment(8, 8, 24, 24, 2.6), segment(24, 8, 8, 24, 2.6)), GLYPH)],
        "menu.png": [(union(segment(7, 9, 25, 9, 2.8), segment(7, 16, 25, 16, 2.8), segment(7, 23, 25, 23, 2.8)),
                      GLYPH)],
    }, s


def indicator_images():
    s = 16
    box = rounded_rect(1.5, 1.5, 14.5, 14.5, 2.5)
    box_inner = rounded_rect(2.7, 2.7, 13.3, 13.3, 1.6)
    tick = union(segment(4.3, 8.3, 7, 11, 1.9), segment(7, 11, 11.8, 5, 1.9))
    dash = segment(4.5, 8, 11.5, 8, 2)
    images = {}
    for suffix, edge, fill, mark in (("", (150, 150, 150, 255), (40, 40, 40, 200), (243, 185, 23, 255)),
                                     ("_disabled", (100, 100, 100, 255), (60, 60, 60, 160), (120, 120, 120, 255))):
        base = [(box, solid(*edge)), (box_inner, solid(*fill))]
        images["checkbox_unchecked%s.png" % suffix] = base
        images["checkbox_checked%s.png" % suffix] = base + [(tick, solid(*mark))]
        images["checkbox_indeterminate%s.png" % suffix] = base + [(dash, solid(*mark))]
        images["radio_unchecked%s.png" % suffix] = [(disc(8, 8, 6.6), solid(*edge)), (disc(8, 8, 5.4), solid(*fill))]
        images["radio_checked%s.png" % suffix] = images["radio_unchecked%s.png" % suffix] + [
            (disc(8, 8, 3), solid(*mark))]
    return images, s


def branch_images():
    s = 16
    line = solid(128, 128, 128)
    arrow = solid(200, 200, 200)
    return {
        "vline.png": [(segment(8, 0, 8, 16, 1), line)],
        "branch_more.png": [(union(segment(8, 0, 8, 16, 1), segment(8, 8, 16, 8, 1)), line)],
        "branch_end.png": [(union(segment(8, 0, 8, 8, 1), segment(8, 8, 16, 8, 1)), line)],
        "branch_closed.png": [(polygon([(6, 4), (11, 8), (6, 12)]), arrow)],
        "branch_open.png": [(polygon([(4, 6), (12, 6), (8, 11)]), arrow)],
    }, s


def dock_images():
    s = 16
    return {
        "close.png": [(union(segment(4, 4, 12, 12, 1.6), segment(12, 4, 4, 12, 1.6)), GLYPH)],
        "undock.png": [(frame(rounded_rect(3, 5, 13, 13, 1), rounded_rect(4.3, 7.3, 11.7, 11.7, 0.3)), GLYPH),
                       (segment(9, 2.5, 13.5, 2.5, 1.2), GLYPH), (segment(13.5, 2.5, 13.5, 6, 1.2), GLYPH)],
        "restore.png": [(frame(rounded_rect(5, 2.5, 13.5, 11, 1), rounded_rect(6.2, 3.7, 12.3, 9.8, 0.3)), GLYPH),
                        (frame(rounded_rect(2.5, 5, 11, 13.5, 1), rounded_rect(3.7, 6.2, 9.8, 12.3, 0.3)), GLYPH)],
    }, s


def main():
    save("frameless_images", "varnel.png", 128, logo())
    for group, folder in ((window_glyphs(), "frameless_images"), (indicator_images(), "darkstyle"),
                          (branch_images(), "darkstyle"), (dock_images(), "darkstyle")):
        images, size = group
        for name, layers in images.items():
            save(folder, name, size, layers)


if __name__ == "__main__":
    main()
