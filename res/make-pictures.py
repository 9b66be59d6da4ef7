#!/usr/bin/env python3
"""Draws the program's button pictures and icon and writes them as XPM (plus the icon as
.ico and .png). Each picture is drawn at 4x4 samples per pixel and reduced by median cut to
the exact number of colours it is meant to have. Run from anywhere; writes beside itself."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # samples per pixel and axis


# ---- shapes: each is inside(x, y) -> bool plus a colour function colour(x, y) -> (r, g, b)

def poly(points):
    def inside(x, y):
        n = len(points)
        c = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring_gear(cx, cy, r_out, r_in, teeth, hole):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d < hole:
            return False
        a = math.atan2(dy, dx) * teeth / (2 * math.pi)
        frac = a - math.floor(a)
        r = r_out if frac < 0.5 else r_in
        return d <= r
    return inside


def star(cx, cy, r_out, r_in, n=5, rot=-math.pi / 2):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = rot + k * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(pts)


def solid(c):
    return lambda x, y: c


def vgrad(c0, c1, y0, y1):
    def f(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return f


def hgrad(c0, c1, x0, x1):
    def f(x, y):
        t = min(1.0, max(0.0, (x - x0) / (x1 - x0)))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return f


def radial(c0, c1, cx, cy, r):
    def f(x, y):
        t = min(1.0, math.hypot(x - cx, y - cy) / r)
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return f


def render(w, h, shapes, background=None):
    """shapes: list of (inside, colour); later shapes lie on top. background None means
    transparent. Returns rows of (r, g, b) or None."""
    out = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    c = None
                    for inside, colour in reversed(shapes):
                        if inside(x, y):
                            c = colour(x, y)
                            break
                    if c is None and background is not None:
                        c = background(x, y)
                    if c is not None:
                        cover += 1
                        for i in range(3):
                            acc[i] += c[i]
            if cover * 2 < SS * SS:
                row.append(None)
            else:
                row.append(tuple(int(round(a / cover)) for a in acc))
        out.append(row)
    return out


# ---- reduction to an exact number of colours

def median_cut(colours, k):
    """colours: list of (r, g, b) (with repeats). Returns a dict colour -> palette colour, with
    exactly k distinct palette colours when there are at least k distinct inputs."""
    distinct = sorted(set(colours))
    if len(distinct) < k:
        raise SystemExit("only %d distinct colours, %d wanted" % (len(distinct), k))
    counts = {}
    for c in colours:
        counts[c] = counts.get(c, 0) + 1
    boxes = [distinct]
    while len(boxes) < k:
        best = None
        for i, b in enumerate(boxes):
            if len(b) < 2:
                continue
            ranges = [max(c[ch] for c in b) - min(c[ch] for c in b) for ch in range(3)]
            score = max(ranges) * math.log(1 + sum(counts[c] for c in b))
            if best is None or score > best[0]:
                best = (score, i, ranges.index(max(ranges)))
        _, i, ch = best
        b = sorted(boxes.pop(i), key=lambda c: c[ch])
        half = len(b) // 2
        boxes += [b[:half], b[half:]]
    mapping = {}
    used = set()
    for b in boxes:
        n = sum(counts[c] for c in b)
        mean = tuple(int(round(sum(c[ch] * counts[c] for c in b) / n)) for ch in range(3))
        step = 0
        while mean in used:  # two boxes with one mean: nudge to keep the count exact
            step += 1
            mean = tuple(min(255, max(0, v + (step if i == step % 3 else 0)))
                         for i, v in enumerate(mean))
        used.add(mean)
        for c in b:
            mapping[c] = mean
    return mapping


def reduce(img, k):
    opaque = [c for row in img for c in row if c is not None]
    mapping = median_cut(opaque, k)
    return [[None if c is None else mapping[c] for c in row] for row in img]


# ---- writers

CHARS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
         "#$%&*+,-./:;<=>?@[]^_`{|}~")


def write_xpm(name, img):
    h = len(img)
    w = len(img[0])
    palette = sorted(set(c for row in img for c in row if c is not None))
    entries = ([None] if any(c is None for row in img for c in row) else []) + palette
    cpp = 1 if len(entries) <= len(CHARS) else 2
    codes = {}
    for i, c in enumerate(entries):
        if cpp == 1:
            codes[c] = " " if c is None else CHARS[i]
        else:
            codes[c] = "  " if c is None else CHARS[i // len(CHARS)] + CHARS[i % len(CHARS)]
    lines = ["/* XPM */", "static const char* const %s_xpm[] = {" % name,
             '"%d %d %d %d",' % (w, h, len(entries), cpp)]
    for c in entries:
        value = "None" if c is None else "#%02X%02X%02X" % c
        lines.append('"%s c %s",' % (codes[c], value))
    for y, row in enumerate(img):
        end = "};" if y == h - 1 else ","
        lines.append('"%s"%s' % ("".join(codes[c] for c in row), end))
    with open(os.path.join(HERE, name + ".xpm"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return len(entries)


def write_ico(path, img):
    """32x32, 8 bits per pixel with a 256-entry palette, transparency in the AND mask."""
    h = len(img)
    w = len(img[0])
    palette = sorted(set(c for row in img for c in row if c is not None))
    assert len(palette) <= 256
    index = {c: i for i, c in enumerate(palette)}
    pal = b"".join(struct.pack("BBBB", c[2], c[1], c[0], 0) for c in palette)
    pal += b"\0\0\0\0" * (256 - len(palette))
    xor = b""
    mask = b""
    for row in reversed(img):
        xor += bytes(0 if c is None else index[c] for c in row)
        bits = 0
        mrow = b""
        for x, c in enumerate(row):
            bits = (bits << 1) | (1 if c is None else 0)
            if x % 8 == 7:
                mrow += bytes([bits])
                bits = 0
        mrow += b"\0" * ((4 - len(mrow) % 4) % 4)
        mask += mrow
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 8, 0, len(xor) + len(mask), 0, 0,
                         256, 0)
    data = header + pal + xor + mask
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, 1, 8, len(data),
                                                     6 + 16)
    with open(path, "wb") as f:
        f.write(ico + data)


def write_png(path, img):
    h = len(img)
    w = len(img[0])
    raw = b""
    for row in img:
        raw += b"\0" + b"".join(b"\0\0\0\0" if c is None else bytes(c) + b"\xff" for c in row)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---- the pictures

def exit_picture():
    """A red arrow pointing into an open door, 27 x 25, transparent background."""
    frame = (90, 60, 40)
    shapes = [
        (rect(14, 1, 26, 24), solid(frame)),                      # door frame
        (rect(16, 3, 24, 23), solid((20, 20, 20))),               # the dark opening
        (poly([(16, 3), (21, 5), (21, 25), (16, 23)]), vgrad((200, 150, 90), (150, 100, 60), 3, 25)),
        (poly([(1, 10), (9, 10), (9, 6), (16, 12.5), (9, 19), (9, 15), (1, 15)]),
         hgrad((255, 70, 60), (180, 0, 0), 1, 16)),            # arrow
    ]
    return reduce(render(27, 25, shapes), 13)


def preferences_picture():
    """A floppy disk with a yellow gear wheel in front, 24 x 24."""
    shapes = [
        (poly([(1, 1), (20, 1), (23, 4), (23, 23), (1, 23)]), vgrad((60, 80, 160), (20, 30, 90), 1, 23)),
        (rect(5, 1, 17, 8), hgrad((230, 230, 235), (160, 160, 170), 5, 17)),   # shutter
        (rect(13, 2, 16, 7), solid((40, 50, 110))),
        (rect(4, 12, 20, 23), vgrad((255, 255, 255), (200, 200, 210), 12, 23)),  # label
        (ring_gear(14.5, 15.5, 8, 6, 8, 2.2), radial((255, 240, 120), (200, 150, 0), 13, 14, 8)),
    ]
    return reduce(render(24, 24, shapes, vgrad((235, 235, 235), (205, 205, 205), 0, 24)), 91)


def start_picture():
    """A traffic light with the green lamp lit, 22 x 22, transparent background."""
    shapes = [
        (rect(10, 19, 12, 22), solid((80, 80, 80))),                            # pole
        (poly([(6, 0.5), (16, 0.5), (17, 2), (17, 19), (5, 19), (5, 2)]),
         lambda x, y: (130 - 6 * (x - 5) + 2 * y, 130 - 6 * (x - 5) + 2 * y,
                       140 - 6 * (x - 5) + 2 * y)),                            # housing
        (circle(11, 4, 2.6), radial((120, 40, 40), (60, 10, 10), 10, 3, 3)),     # red, dark
        (circle(11, 9.8, 2.6), radial((120, 100, 30), (60, 50, 10), 10, 9, 3)),  # amber, dark
        (circle(11, 15.6, 3.0), radial((220, 255, 220), (0, 160, 20), 10.3, 14.8, 3.2)),  # green, lit
    ]
    # The lit lamp's glow over the housing.
    glow = radial((70, 200, 80), (30, 30, 35), 11, 15.6, 6)
    shapes.insert(2, (lambda x, y: 5 < x < 17 and 11 < y < 19 and
                      math.hypot(x - 11, y - 15.6) < 6, glow))
    return reduce(render(22, 22, shapes), 145)


def folder_picture():
    """A grey closed folder, 24 x 24."""
    shapes = [
        (poly([(1, 5), (9, 5), (11, 7), (22, 7), (22, 21), (1, 21)]),
         lambda x, y: (185 - 3 * y - x, 185 - 3 * y - x, 190 - 3 * y - x)),       # back with tab
        (poly([(1, 9), (23, 9), (22, 21), (1, 21)]),
         lambda x, y: (232 - 5 * (y - 9) - 1.5 * x, 232 - 5 * (y - 9) - 1.5 * x,
                       238 - 5 * (y - 9) - 1.5 * x)),                           # front
        (rect(1, 9, 23, 10), solid((235, 235, 240))),                          # edge highlight
    ]
    return reduce(render(24, 24, shapes, radial((250, 250, 250), (200, 200, 205), 12, 12, 17)), 99)


FONT = {  # 5 rows
    "N": ["X..X", "XX.X", "X.XX", "X..X", "X..X"],
    "E": ["XXX", "X..", "XX.", "X..", "XXX"],
    "W": ["X...X", "X...X", "X.X.X", "XX.XX", "X...X"],
}


def icon_picture():
    """An instrument's front panel with a blue screen behind a yellow star that bears NEW."""
    def text_shape(word, x0, y0):
        cells = []
        x = x0
        for ch in word:
            glyph = FONT[ch]
            for r, line in enumerate(glyph):
                for c, v in enumerate(line):
                    if v == "X":
                        cells.append((x + c, y0 + r))
            x += len(glyph[0]) + 1
        cs = set(cells)
        return lambda px, py: (math.floor(px), math.floor(py)) in cs

    shapes = [
        (rect(0, 3, 32, 30), lambda x, y: (235 - 3 * y - x, 232 - 3 * y - x,
                                           225 - 3 * y - 1.5 * x)),                # housing
        (rect(1, 4, 31, 5), solid((250, 250, 245))),
        (rect(3, 6, 24, 22), lambda x, y: (70 - 3 * y, 130 - 5 * y + x, 255 - 4 * y + x)),  # screen
        (rect(26, 7, 30, 10), radial((255, 120, 120), (150, 0, 0), 27, 8, 3)),  # knobs and keys
        (circle(28, 15, 2.2), radial((240, 240, 240), (60, 60, 60), 27.3, 14.3, 2.5)),
        (rect(26, 19, 30, 21), solid((70, 70, 70))),
        (rect(3, 24, 7, 27), solid((60, 60, 65))), (rect(9, 24, 13, 27), solid((60, 60, 65))),
        (rect(15, 24, 19, 27), solid((60, 60, 65))), (rect(21, 24, 25, 27), solid((0, 170, 60))),
        (star(14.5, 14.5, 14, 7.2), radial((255, 255, 170), (235, 170, 0), 13, 12, 13)),
        (text_shape("NEW", 7, 12), solid((200, 0, 0))),
    ]
    return reduce(render(32, 32, shapes), 255)


def main():
    counts = {}
    counts["exit"] = write_xpm("exit", exit_picture())
    counts["preferences"] = write_xpm("preferences", preferences_picture())
    counts["start"] = write_xpm("start", start_picture())
    counts["folder"] = write_xpm("folder", folder_picture())
    icon = icon_picture()
    counts["vx3flash"] = write_xpm("vx3flash", icon)
    write_ico(os.path.join(HERE, "vx3flash.ico"), icon)
    write_png(os.path.join(HERE, "vx3flash.png"), icon)
    for name, n in counts.items():
        print("%s: %d colours" % (name, n))


if __name__ == "__main__":
    main()
