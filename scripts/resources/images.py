#!/usr/bin/env python3
"""Draws every image of the game as SVG and renders it to PNG.

Standard library only. Each image is written as an SVG drawing in points and
rendered with rsvg-convert at three pixels per point (the share pictures and
the app icon at their own pixel size), then squeezed losslessly with optipng.
Every random choice comes from a seeded generator, so a run gives the same
files every time.

Usage: images.py OUTPUT_DIR [WORK_DIR]
The environment variable IMAGE_SUFFIX (by default "@3x") is added to the name of
every phone image drawn at three pixels per point.
"""

import math
import os
import random
import subprocess
import sys
import tempfile

SCALE = 3  # pixels per point of the phone images

# The palette; the UI uses the same values for what it draws itself.
NIGHT_0 = "#0B1119"  # deepest background: window, navigation bar
NIGHT_1 = "#111A25"  # chat background
NIGHT_2 = "#1A2633"  # raised surfaces: menu rows, popups
SLATE = "#26374A"  # character bubble
SLATE_RIM = "#34495F"  # hairline around the character bubble
COPPER = "#A9502B"  # player bubble
COPPER_RIM = "#BE6238"
MIST = "#8FA3B5"  # secondary text, inactive icons
GLACIER = "#BFD3E6"  # light accent, the title ridge
SNOW = "#F2F6FA"  # primary text and icons
AMBER = "#FFA700"  # switches, change-reply, clock
EMBER = "#E8743B"  # warm lights in the pictures
PINE = "#1B7C5D"  # reply buttons: white titles at 5.1:1
PINE_LIGHT = "#34A67F"
CRIMSON = "#BE4038"  # happy ending panel (white titles)
CRIMSON_LIGHT = "#D66359"
GOLD = "#F2B33D"  # bad ending panel (black titles)
GOLD_LIGHT = "#FFD27A"


# ---------------------------------------------------------------- drawing kit

def svg(width_pt, height_pt, body, scale=SCALE, defs=""):
    """An SVG document of the given size in points, rendered at scale px/pt."""
    w, h = round(width_pt * scale), round(height_pt * scale)
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
        f'viewBox="0 0 {fmt(width_pt)} {fmt(height_pt)}">'
        f"<defs>{defs}</defs>{body}</svg>"
    )


def fmt(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)


def linear(gid, stops, x1=0, y1=0, x2=0, y2=1, user=None):
    """A linear gradient; stops are (offset, colour[, opacity])."""
    units = ""
    if user:
        units = ' gradientUnits="userSpaceOnUse"'
        x1, y1, x2, y2 = user
    s = "".join(
        f'<stop offset="{fmt(o)}" stop-color="{c}" stop-opacity="{fmt(a[0] if a else 1)}"/>'
        for o, c, *a in stops
    )
    return (f'<linearGradient id="{gid}" x1="{fmt(x1)}" y1="{fmt(y1)}" '
            f'x2="{fmt(x2)}" y2="{fmt(y2)}"{units}>{s}</linearGradient>')


def radial(gid, stops, cx, cy, r):
    s = "".join(
        f'<stop offset="{fmt(o)}" stop-color="{c}" stop-opacity="{fmt(a[0] if a else 1)}"/>'
        for o, c, *a in stops
    )
    return (f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" '
            f'cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}">{s}</radialGradient>')


def blur(fid, deviation):
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(deviation)}"/></filter>')


def rounded_path(x0, y0, x1, y1, tl, tr, br, bl):
    """Rectangle with its own radius at each corner (0 = square)."""
    d = [f"M{fmt(x0 + tl)},{fmt(y0)}", f"H{fmt(x1 - tr)}"]
    if tr:
        d.append(f"A{fmt(tr)},{fmt(tr)} 0 0 1 {fmt(x1)},{fmt(y0 + tr)}")
    d.append(f"V{fmt(y1 - br)}")
    if br:
        d.append(f"A{fmt(br)},{fmt(br)} 0 0 1 {fmt(x1 - br)},{fmt(y1)}")
    d.append(f"H{fmt(x0 + bl)}")
    if bl:
        d.append(f"A{fmt(bl)},{fmt(bl)} 0 0 1 {fmt(x0)},{fmt(y1 - bl)}")
    d.append(f"V{fmt(y0 + tl)}")
    if tl:
        d.append(f"A{fmt(tl)},{fmt(tl)} 0 0 1 {fmt(x0 + tl)},{fmt(y0)}")
    d.append("Z")
    return " ".join(d)


# Our own stroke letters, drawn on a grid ten units tall (y 0 = cap line,
# y 10 = base line). Each entry: (advance width, path).
LETTERS = {
    "A": (7.6, "M0,10 L3.8,0 L7.6,10 M1.5,6.4 H6.1"),
    "D": (7.6, "M0,0 H2.8 A4.8,5 0 0 1 2.8,10 H0 Z"),
    "E": (5.6, "M5.6,0 H0 V10 H5.6 M0,5 H4.6"),
    "K": (6.8, "M0,0 V10 M6.6,0 L0,6.3 M2.3,4.1 L6.8,10"),
    "L": (5.4, "M0,0 V10 H5.4"),
    "O": (8.8, "M0,5 A4.4,5 0 1 1 8.8,5 A4.4,5 0 1 1 0,5 Z"),
    "R": (6.8, "M0,10 V0 H3.9 A2.75,2.75 0 0 1 3.9,5.5 H0 M3.4,5.5 L6.8,10"),
    "S": (6.6, "M6.2,1.5 C5.4,0.5 4.4,0 3.3,0 C1.6,0 0.4,1 0.4,2.6 "
               "C0.4,4.4 2,4.8 3.5,5.2 C5.3,5.6 6.6,6.2 6.6,7.6 "
               "C6.6,9.2 5.2,10 3.4,10 C2,10 0.9,9.4 0,8.4"),
    "T": (7.0, "M0,0 H7 M3.5,0 V10"),
    "U": (7.2, "M0,0 V6.4 A3.6,3.6 0 0 0 7.2,6.4 V0"),
    "V": (7.4, "M0,0 L3.7,10 L7.4,0"),
    "W": (10.4, "M0,0 L2.6,10 L5.2,2.6 L7.8,10 L10.4,0"),
}


def word_width(word, tracking):
    return sum(LETTERS[c][0] for c in word) + tracking * (len(word) - 1)


def word(text, x, y, cap, colour, weight=1.2, tracking=3.0, anchor="start", opacity=1.0):
    """Stroke letters of cap height `cap` with the top left at (x, y)."""
    k = cap / 10.0
    width = word_width(text, tracking) * k
    if anchor == "middle":
        x -= width / 2
    out = [f'<g transform="translate({fmt(x)},{fmt(y)}) scale({fmt(k)})" '
           f'fill="none" stroke="{colour}" stroke-width="{fmt(weight)}" '
           f'stroke-linejoin="miter" stroke-miterlimit="6" stroke-linecap="square" '
           f'opacity="{fmt(opacity)}">']
    cx = 0.0
    for c in text:
        adv, d = LETTERS[c]
        out.append(f'<path transform="translate({fmt(cx)},0)" d="{d}"/>')
        cx += adv + tracking
    out.append("</g>")
    return "".join(out)


def ridge(rng, x0, x1, base, rough, peaks, steps=7):
    """A mountain ridge line: given peaks (x, y) joined by valleys, then
    roughened by midpoint displacement. Returns points from x0 to x1."""
    line = [(x0, base)] + list(peaks) + [(x1, base)]
    # valleys between neighbouring peaks
    knots = [line[0]]
    for (ax, ay), (bx, by) in zip(line, line[1:]):
        if (ax, ay) != line[0]:
            knots.append((ax, ay))
        mx = ax + (bx - ax) * rng.uniform(0.4, 0.6)
        my = max(ay, by) + (base - max(ay, by)) * rng.uniform(0.25, 0.55)
        knots.append((mx, my))
    knots.append(line[-1])
    for step in range(steps):
        amp = rough / (1.75 ** step)
        nxt = [knots[0]]
        for (ax, ay), (bx, by) in zip(knots, knots[1:]):
            nxt.append(((ax + bx) / 2 + rng.uniform(-0.15, 0.15) * (bx - ax),
                        (ay + by) / 2 + rng.uniform(-amp, amp)))
            nxt.append((bx, by))
        knots = nxt
    return knots


def range_polygon(line, bottom):
    return line + [(line[-1][0], bottom), (line[0][0], bottom)]


def smooth_noise(rng, x0, x1, spacing):
    """A gentle random wave over [x0, x1] with values in -1..1."""
    n = int((x1 - x0) / spacing) + 3
    knots = [rng.uniform(-1, 1) for _ in range(n)]

    def f(x):
        u = (x - x0) / spacing
        i = max(0, min(n - 2, int(u)))
        t = u - i
        t = (1 - math.cos(math.pi * t)) / 2
        return knots[i] * (1 - t) + knots[i + 1] * t
    return f


def snow_cap(rng, line, snowline, spacing):
    """Polygon of the snow on a ridge: everything above the snow line, deeper
    under high summits, with a wavering lower edge."""
    wave = smooth_noise(rng, line[0][0] - 1, line[-1][0] + 1, spacing)
    fine = smooth_noise(rng, line[0][0] - 1, line[-1][0] + 1, spacing / 6)
    lower = []
    for x, y in line:
        height = snowline - y
        if height <= 0:
            lower.append((x, y))
        else:
            depth = height * (0.55 + 0.25 * wave(x)) + height * 0.12 * fine(x)
            lower.append((x, y + max(0.0, depth)))
    return list(line) + list(reversed(lower))


def stars(rng, count, w, h, colour, rmin, rmax):
    out = []
    for _ in range(count):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(rmin, rmax)
        a = rng.uniform(0.25, 0.95)
        out.append(f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(r)}" '
                   f'fill="{colour}" opacity="{fmt(a)}"/>')
    return "".join(out)


# --------------------------------------------------------------- the images

BUBBLE_R = 16.0  # corner radius of a bubble, pt
TAIL = 6.0  # width of the gutter the tail sticks out into, pt


def bubble_outline(w, h, tail):
    """Bubble body with its left edge at TAIL; with `tail`, the bottom left
    corner runs out into a point at (0, h)."""
    r, x0, x1 = min(BUBBLE_R, h / 2), TAIL, w
    if not tail:
        return rounded_path(x0, 0, x1, h, r, r, r, r)
    return (f"M{fmt(x0 + r)},0 H{fmt(x1 - r)} A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x1)},{fmt(r)} "
            f"V{fmt(h - r)} A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x1 - r)},{fmt(h)} "
            f"H1.2 Q0,{fmt(h)} 0.6,{fmt(h - 0.9)} "
            f"C{fmt(x0 - 2.2)},{fmt(h - 3.2)} {fmt(x0)},{fmt(h - 5.5)} {fmt(x0)},{fmt(h - 11)} "
            f"V{fmt(r)} A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x0 + r)},0 Z")


_clip_ids = [0]


def bubble_shape(w, h, tail, mirror, fill, rim, rim_width=1.2, inner=""):
    """A filled bubble with a hairline rim drawn just inside its edge; the
    player's bubble is the mirror image, its tail on the right."""
    d = bubble_outline(w, h, tail)
    _clip_ids[0] += 1
    cid = f"b{_clip_ids[0]}"
    flip = f' transform="translate({fmt(w)},0) scale(-1,1)"' if mirror else ""
    return (f"<g{flip}><clipPath id=\"{cid}\"><path d=\"{d}\"/></clipPath>"
            f'<path d="{d}" fill="{fill}"/>'
            f'<path d="{d}" fill="none" stroke="{rim}" stroke-width="{fmt(rim_width)}" '
            f'clip-path="url(#{cid})"/></g>{inner}')


def bubble(fill, rim, tail, mirror, w=40.0, h=34.0):
    return svg(w, h, bubble_shape(w, h, tail, mirror, fill, rim))


def typing_frame(n, frames=30):
    w, h = 56.0, 28.0
    body = [bubble_shape(w, h, True, False, SLATE, SLATE_RIM)]
    cx0 = TAIL + (w - TAIL) / 2 - 10.5
    for i in range(3):
        # each dot rises and brightens in turn; one cycle over all frames
        t = (n / frames - i * 0.16) % 1.0
        p = 0.5 - 0.5 * math.cos(2 * math.pi * t / 0.46) if t < 0.46 else 0.0
        cy = h / 2 - 2.4 * p
        rad = 3.1 + 0.5 * p
        body.append(f'<circle cx="{fmt(cx0 + 10.5 * i)}" cy="{fmt(cy)}" r="{fmt(rad)}" '
                    f'fill="{SNOW}" opacity="{fmt(0.32 + 0.68 * p)}"/>')
    return svg(w, h, "".join(body))


PIECE = 32.0  # side of a button piece, pt
PIECE_R = 10.0  # corner radius of a button group, pt
PIECE_GAP = 1.0  # transparent line under a piece that has another below, pt


def button_piece(kind, fill, light, shade):
    """One piece of a group of buttons: normal (alone), up, center, down."""
    r = PIECE_R
    top = r if kind in ("normal", "up") else 0
    bottom = r if kind in ("normal", "down") else 0
    y1 = PIECE if kind in ("normal", "down") else PIECE - PIECE_GAP
    d = rounded_path(0, 0, PIECE, y1, top, top, bottom, bottom)
    body = (f'<path d="{d}" fill="{fill}"/>'
            f'<clipPath id="c"><path d="{d}"/></clipPath>'
            # a lit top edge and a shaded bottom edge, clipped to the shape
            f'<g clip-path="url(#c)">'
            f'<rect x="0" y="0" width="{PIECE}" height="1" fill="{light}" opacity="0.9"/>'
            f'<rect x="0" y="{fmt(y1 - 1.2)}" width="{PIECE}" height="1.2" fill="{shade}" opacity="0.9"/>'
            f"</g>")
    return svg(PIECE, PIECE, body)


def title_mountains():
    w, h = 180.0, 40.0
    rng = random.Random(7)
    back = ridge(rng, 0, w, 22, 1.2,
                 [(22, 13), (48, 9.5), (74, 14), (118, 8.5), (146, 12.5), (166, 15)], steps=5)
    front = [(0, 22), (14, 18.5), (30, 21), (52, 16), (70, 20.5), (90, 4.5),
             (101, 12.5), (110, 10), (126, 17), (150, 14.5), (168, 19), (180, 22)]
    defs = (linear("mf", [(0, GLACIER, 0.55), (1, GLACIER, 0.0)], user=(0, 4, 0, 24)) +
            linear("mb", [(0, MIST, 0.35), (1, MIST, 0.0)], user=(0, 8, 0, 24)) +
            linear("fade", [(0, "#fff", 0), (0.2, "#fff", 1), (0.8, "#fff", 1), (1, "#fff", 0)], 0, 0, 1, 0) +
            '<mask id="m"><rect width="180" height="40" fill="url(#fade)"/></mask>')
    # snow on the high peak: a sharp cap under the summit
    cap = [(90, 4.5), (94.3, 9.6), (92.2, 8.8), (90.6, 10.4), (88.4, 8.6), (86.6, 9.4)]
    body = (
        f'<g mask="url(#m)">'
        f'<polygon points="{pts(range_polygon(back, 24))}" fill="url(#mb)"/>'
        f'<polyline points="{pts(back)}" fill="none" stroke="{MIST}" stroke-width="0.6" opacity="0.6"/>'
        f'<polygon points="{pts(range_polygon(front, 24))}" fill="url(#mf)"/>'
        f'<polyline points="{pts(front)}" fill="none" stroke="{SNOW}" stroke-width="1.1" '
        f'stroke-linejoin="round" stroke-linecap="round"/>'
        f"</g>"
        f'<polygon points="{pts(cap)}" fill="{SNOW}"/>'
        f'<circle cx="141" cy="4.6" r="1.6" fill="{AMBER}"/>'
        + word("KORVALE", w / 2, 27, 10, SNOW, weight=1.25, tracking=3.4, anchor="middle")
    )
    return svg(w, h, body, defs=defs)


def mist_band(y, height, w, opacity, colour="#6D8399"):
    """A soft horizontal band of mist centred on y."""
    gid = f"mist{int(y * 10)}"
    return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{colour}" stop-opacity="0"/>'
            f'<stop offset="0.5" stop-color="{colour}" stop-opacity="{fmt(opacity)}"/>'
            f'<stop offset="1" stop-color="{colour}" stop-opacity="0"/></linearGradient>'
            f'<rect x="0" y="{fmt(y - height / 2)}" width="{fmt(w)}" height="{fmt(height)}" '
            f'fill="url(#{gid})"/>')


def crescent(cx, cy, r, colour, glow_id=None):
    """A waxing crescent moon, its dark part cut out with a mask."""
    mid = f"moon{int(cx)}"
    out = (f'<mask id="{mid}"><circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="#fff"/>'
           f'<circle cx="{fmt(cx - r * 0.42)}" cy="{fmt(cy - r * 0.18)}" r="{fmt(r * 0.9)}" fill="#000"/></mask>')
    if glow_id:
        out += (f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r * 1.15)}" fill="{colour}" '
                f'opacity="0.35" mask="url(#{mid})" filter="url(#{glow_id})"/>')
    out += f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{colour}" mask="url(#{mid})"/>'
    return out


# the ranges of the night view, far to near: base line, peaks, roughness,
# top and bottom colours of the rock, snow opacity (all heights as fractions)
RANGES = [
    (0.68, [(-0.03, 0.44), (0.2, 0.40), (0.41, 0.33), (0.60, 0.42), (0.79, 0.36), (1.03, 0.41)],
     0.022, "#4D637B", "#2E4154", 0.9),
    (0.78, [(-0.06, 0.52), (0.12, 0.55), (0.33, 0.50), (0.55, 0.56), (0.73, 0.49), (0.93, 0.55),
            (1.08, 0.52)],
     0.018, "#304458", "#1E2C3B", 0.45),
    (0.90, [(-0.05, 0.68), (0.28, 0.71), (0.52, 0.65), (0.78, 0.70), (1.06, 0.66)],
     0.014, "#1B2733", "#141E28", 0.0),
    (1.02, [(-0.05, 0.84), (0.18, 0.84), (0.60, 0.88), (0.90, 0.82), (1.06, 0.85)], 0.01, "#0D141C", "#0B1119", 0.0),
]


def night_scene(w, h, seed):
    """A wide night view of the range under a crescent moon, with the lights
    of a village on the lower slopes."""
    rng = random.Random(seed)
    defs = (linear("sky", [(0, "#060A10"), (0.5, "#111C29"), (0.75, "#22344A")],
                   user=(0, 0, 0, h)) +
            radial("moonglow", [(0, "#DDE8F5", 0.22), (1, "#DDE8F5", 0)], w * 0.86, h * 0.2, h * 0.32) +
            blur("glow", h * 0.01) + blur("moonblur", h * 0.02))
    body = [f'<rect width="{w}" height="{h}" fill="url(#sky)"/>',
            stars(rng, 240, w, h * 0.6, SNOW, h * 0.0012, h * 0.0032),
            f'<circle cx="{fmt(w * 0.86)}" cy="{fmt(h * 0.2)}" r="{fmt(h * 0.32)}" fill="url(#moonglow)"/>',
            crescent(w * 0.86, h * 0.2, h * 0.05, "#E9F0F8", "moonblur")]
    for i, (base, peaks, rough, top, bottom, snow) in enumerate(RANGES):
        line = ridge(rng, -w * 0.12, w * 1.12, h * base, h * rough,
                     [(w * px, h * py) for px, py in peaks])
        peak = min(y for _, y in line)
        body.append(linear(f"rock{i}", [(0, top), (1, bottom)], user=(0, peak, 0, h * base)))
        body.append(f'<polygon points="{pts(range_polygon(line, h + 2))}" fill="url(#rock{i})"/>')
        if snow:
            snowline = peak + (h * base - peak) * 0.45
            body.append(f'<polygon fill="#D3DFEB" opacity="{fmt(snow)}" '
                        f'points="{pts(snow_cap(rng, line, snowline, w * 0.03))}"/>')
        body.append(mist_band(h * base - h * 0.06, h * 0.1, w, 0.12))
        if i == 2:
            # lit windows of a village on the slope
            for _ in range(9):
                lx = rng.uniform(w * 0.56, w * 0.82)
                ly = h * rng.uniform(0.78, 0.86)
                body.append(f'<circle cx="{fmt(lx)}" cy="{fmt(ly)}" r="{fmt(h * 0.013)}" fill="{EMBER}" '
                            f'opacity="0.55" filter="url(#glow)"/>')
                body.append(f'<rect x="{fmt(lx - h * 0.0032)}" y="{fmt(ly - h * 0.0032)}" '
                            f'width="{fmt(h * 0.0064)}" height="{fmt(h * 0.0064)}" fill="#FFC36A"/>')
    return "".join(body), defs


def chat_motif(x, y, s):
    """A few chat bubbles with lines of text, drawn at scale s from (x, y)."""
    out = [f'<g transform="translate({fmt(x)},{fmt(y)}) scale({fmt(s)})">',
           bubble_shape(160, 44, True, False, SLATE, SLATE_RIM, 1.6),
           f'<rect x="20" y="13" width="118" height="5" rx="2.5" fill="{MIST}"/>',
           f'<rect x="20" y="25" width="78" height="5" rx="2.5" fill="{MIST}"/>',
           '<g transform="translate(44,54)">',
           bubble_shape(126, 32, True, True, COPPER, COPPER_RIM, 1.6),
           f'<rect x="16" y="13.5" width="88" height="5" rx="2.5" fill="{SNOW}" opacity="0.9"/>',
           "</g>",
           '<g transform="translate(0,96)">',
           bubble_shape(56, 28, True, False, SLATE, SLATE_RIM, 1.6)]
    for i, a in enumerate((1.0, 0.6, 0.35)):
        out.append(f'<circle cx="{fmt(20.5 + 10.5 * i)}" cy="14" r="3.2" fill="{SNOW}" opacity="{a}"/>')
    out.append("</g></g>")
    return "".join(out)


def korvale_share():
    w, h = 1200, 630
    scene, defs = night_scene(w, h, 11)
    mark = (word("KORVALE", w * 0.5, h * 0.1, 80, SNOW, weight=1.0, tracking=3.2, anchor="middle") +
            f'<rect x="{fmt(w * 0.5 - 44)}" y="{fmt(h * 0.1 + 116)}" width="88" height="4" rx="2" fill="{AMBER}"/>')
    body = scene + chat_motif(80, 380, 1.45) + mark
    return svg(w, h, body, scale=1, defs=defs)


def app_icon():
    s = 512
    rng = random.Random(5)
    defs = (linear("sky", [(0, "#070C13"), (0.55, "#14212F"), (1, "#24364A")]) +
            linear("rock", [(0, "#566D86"), (1, "#2A3B4D")], user=(0, 110, 0, 400)) +
            blur("glow", 8))
    far = [(-20, 372), (40, 322), (96, 266), (128, 276), (176, 204), (214, 168), (256, 108),
           (292, 152), (318, 178), (352, 166), (394, 212), (432, 238), (474, 266), (532, 324),
           (532, 520), (-20, 520)]
    lit = [(256, 108), (292, 152), (318, 178), (352, 166), (394, 212), (330, 300), (286, 380),
           (268, 240)]
    cap = [(214, 168), (256, 108), (292, 152), (284, 164), (272, 156), (262, 176), (250, 160),
           (236, 178), (224, 168)]
    near = [(-20, 404), (56, 356), (118, 378), (188, 344), (258, 384), (328, 356), (398, 378),
            (468, 334), (532, 366), (532, 520), (-20, 520)]
    body = (
        f'<clipPath id="tile"><rect width="{s}" height="{s}" rx="112"/></clipPath>'
        f'<g clip-path="url(#tile)">'
        f'<rect width="{s}" height="{s}" fill="url(#sky)"/>'
        + stars(rng, 46, s, 220, SNOW, 1.1, 2.6) +
        f'<circle cx="396" cy="104" r="30" fill="{AMBER}" opacity="0.45" filter="url(#glow)"/>'
        f'<circle cx="396" cy="104" r="21" fill="#FFC85A"/>'
        f'<polygon points="{pts(far)}" fill="url(#rock)"/>'
        f'<polygon points="{pts(lit)}" fill="{GLACIER}" opacity="0.14"/>'
        f'<polygon points="{pts(cap)}" fill="{SNOW}"/>'
        + mist_band(372, 70, s, 0.2) +
        f'<polygon points="{pts(near)}" fill="#111A25"/>'
        # a chat bubble with typing dots: a voice in the mountains
        f'<g transform="translate(128,392) scale(2.6)">'
        + bubble_shape(98, 26, True, False, COPPER, COPPER_RIM, 1.2) +
        f'<circle cx="38" cy="13" r="3.6" fill="{SNOW}"/>'
        f'<circle cx="52" cy="13" r="3.6" fill="{SNOW}" opacity="0.7"/>'
        f'<circle cx="66" cy="13" r="3.6" fill="{SNOW}" opacity="0.45"/>'
        f"</g></g>"
    )
    return svg(s, s, body, scale=1, defs=defs)


def duskwater_scene(w, h, seed, with_mark=True):
    """The companion game's look: a still lake at dusk between pines."""
    rng = random.Random(seed)
    horizon = h * 0.58
    defs = (linear("sky", [(0, "#150F2A"), (0.45, "#3A2550"), (0.8, "#8A3F5A"), (1, "#D8734F")],
                   user=(0, 0, 0, horizon)) +
            linear("lake", [(0, "#4E2946"), (0.25, "#2A1F3D"), (1, "#0B0E1A")],
                   user=(0, horizon, 0, h)) +
            radial("sun", [(0, "#FFC46B", 0.9), (0.25, "#F08A4B", 0.45), (1, "#F08A4B", 0)],
                   w * 0.5, horizon, h * 0.55) +
            blur("soft", h * 0.004) + blur("path", h * 0.03))
    body = [f'<rect width="{w}" height="{fmt(horizon)}" fill="url(#sky)"/>',
            stars(rng, 120, w, horizon * 0.5, "#F5E9F0", h * 0.0012, h * 0.003),
            f'<rect width="{w}" height="{fmt(horizon)}" fill="url(#sun)"/>']
    hills = ridge(rng, -10, w + 10, horizon, h * 0.015,
                  [(w * 0.12, horizon - h * 0.08), (w * 0.3, horizon - h * 0.13),
                   (w * 0.72, horizon - h * 0.1), (w * 0.9, horizon - h * 0.15)], steps=6)
    trees = []
    for side in (0, 1):
        for _ in range(16):
            t = rng.uniform(0, 0.26)
            x = w * (t if side == 0 else 1 - t)
            th = h * rng.uniform(0.1, 0.22) * (1.0 - t * 1.2)
            trees.append((x, th, th * 0.32))
    shore = horizon + h * 0.005

    def land():
        out = [f'<polygon points="{pts(range_polygon(hills, horizon + 1))}" fill="#2A1D3C"/>']
        for x, th, tw in trees:
            out.append(f'<polygon points="{pts([(x, shore - th), (x + tw / 2, shore), (x - tw / 2, shore)])}" '
                       f'fill="#120D1E"/>')
        return "".join(out)

    body.append(land())
    body.append(f'<rect y="{fmt(horizon)}" width="{w}" height="{fmt(h - horizon)}" fill="url(#lake)"/>')
    # the shore mirrored in the still water, dimmed
    body.append(f'<g transform="translate(0,{fmt(2 * shore)}) scale(1,-1)" opacity="0.32">{land()}</g>')
    # the sun's path of light on the water: a soft column and broken glints
    body.append(f'<ellipse cx="{fmt(w * 0.5)}" cy="{fmt(horizon + (h - horizon) * 0.35)}" '
                f'rx="{fmt(w * 0.05)}" ry="{fmt((h - horizon) * 0.4)}" fill="#F29A55" opacity="0.25" '
                f'filter="url(#path)"/>')
    for k in range(70):
        f = rng.uniform(0, 1) ** 1.3
        y = horizon + 2 + (h - horizon - 4) * f
        spread = w * (0.015 + 0.07 * f)
        x = w * 0.5 + rng.uniform(-1, 1) * spread
        half = w * (0.006 + 0.03 * f) * rng.uniform(0.4, 1.0)
        body.append(f'<rect x="{fmt(x - half)}" y="{fmt(y)}" width="{fmt(2 * half)}" '
                    f'height="{fmt(h * 0.0035)}" rx="{fmt(h * 0.0017)}" fill="#FFC27A" '
                    f'opacity="{fmt(0.7 * (1 - 0.75 * f))}"/>')
    for _ in range(14):
        y = horizon + (h - horizon) * rng.uniform(0.1, 0.95)
        x = rng.uniform(0.05, 0.85) * w
        body.append(f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w * rng.uniform(0.03, 0.09))}" '
                    f'height="{fmt(h * 0.003)}" fill="#C9A4C4" opacity="0.16"/>')
    # a small boat with a lantern
    bx, by = w * 0.63, horizon + (h - horizon) * 0.42
    bs = h * 0.06
    body.append(f'<path d="M{fmt(bx - bs)},{fmt(by)} H{fmt(bx + bs)} L{fmt(bx + bs * 0.7)},{fmt(by + bs * 0.28)} '
                f'H{fmt(bx - bs * 0.7)} Z" fill="#07070F"/>')
    body.append(f'<circle cx="{fmt(bx + bs * 0.5)}" cy="{fmt(by - bs * 0.35)}" r="{fmt(bs * 0.35)}" '
                f'fill="#FFB45C" opacity="0.35" filter="url(#soft)"/>')
    body.append(f'<circle cx="{fmt(bx + bs * 0.5)}" cy="{fmt(by - bs * 0.35)}" r="{fmt(bs * 0.09)}" fill="#FFD99A"/>')
    body.append(f'<line x1="{fmt(bx + bs * 0.5)}" y1="{fmt(by)}" x2="{fmt(bx + bs * 0.5)}" '
                f'y2="{fmt(by - bs * 0.28)}" stroke="#07070F" stroke-width="{fmt(bs * 0.06)}"/>')
    if with_mark:
        body.append(word("DUSKWATER", w * 0.5, h * 0.13, h * 0.1, "#FBEFE6",
                         weight=1.05, tracking=3.0, anchor="middle"))
    return "".join(body), defs


def duskwater_share():
    w, h = 1200, 630
    body, defs = duskwater_scene(w, h, 23)
    return svg(w, h, body, scale=1, defs=defs)


def duskwater_banner():
    w, h = 390.0, 80.0
    body, defs = duskwater_scene(w, h, 29, with_mark=False)
    shade = linear("shade", [(0, NIGHT_0, 0.85), (0.55, NIGHT_0, 0.35), (1, NIGHT_0, 0.0)], 0, 0, 1, 0)
    body += (f'<rect width="{w}" height="{h}" fill="url(#shade)"/>' +
             word("DUSKWATER", 18, 31, 14, "#FBEFE6", weight=1.2, tracking=3.0))
    return svg(w, h, body, defs=defs + shade)


# Icons: 24 pt squares, strokes 2 pt, round ends.
def icon(body, colour, size=24.0, weight=2.0):
    return svg(size, size,
               f'<g fill="none" stroke="{colour}" stroke-width="{fmt(weight)}" '
               f'stroke-linecap="round" stroke-linejoin="round">{body}</g>')


ICONS = {
    "icon_menu": (SNOW, "M4,7 H20 M4,12 H20 M4,17 H14"),
    "icon_close": (SNOW, "M6,6 L18,18 M18,6 L6,18"),
    "icon_back": (SNOW, "M15,5 L8,12 L15,19"),
    "icon_chevron": (MIST, "M10,6 L16,12 L10,18"),
    # a clock whose rim is an arrow turning back: rewind to this reply
    "icon_clock": (AMBER, "M4.6,9 A8,8 0 1 1 4,12 M4.6,9 L3.6,5.3 M4.6,9 L8.3,8.4 M12,8 V12 L14.8,14"),
    "icon_change_reply": (NIGHT_1, "M9,6 L4.5,10.5 L9,15 M4.5,10.5 H14 A5,5 0 0 1 14,20.5 H11"),
    "icon_rewind": (SNOW, "M4.6,9 A8,8 0 1 1 4,12 M4.6,9 L3.6,5.3 M4.6,9 L8.3,8.4 M12,8 V12 L14.8,14"),
    "icon_music": (SNOW, "M9,17.5 V5.5 L19,3.5 V15.5 M9,9 L19,7"
                         "M9,17.5 A2.6,2.3 0 1 1 3.8,17.5 A2.6,2.3 0 1 1 9,17.5 Z"
                         "M19,15.5 A2.6,2.3 0 1 1 13.8,15.5 A2.6,2.3 0 1 1 19,15.5 Z"),
    "icon_sound": (SNOW, "M4,9.5 H7.5 L12,5.5 V18.5 L7.5,14.5 H4 Z M15.5,9 A4,4 0 0 1 15.5,15 "
                         "M18,6.5 A7.5,7.5 0 0 1 18,17.5"),
    "icon_language": (SNOW, "M12,3.5 A8.5,8.5 0 1 1 11.99,3.5 Z M3.5,12 H20.5 "
                            "M12,3.5 C8.5,7 8.5,17 12,20.5 C15.5,17 15.5,7 12,3.5"),
    "icon_endings": (SNOW, "M3.5,19 L9,9.5 L12,14 L14.5,10.5 L20.5,19 Z M9,9.5 V4 L13,5.3 L9,6.6"),
    "icon_share": (SNOW, "M12,14 V3.5 M8,7 L12,3.5 L16,7 M8.5,10 H6 V20 H18 V10 H15.5"),
    "icon_rate": (SNOW, "M12,3.5 L14.6,9 L20.5,9.6 L16,13.6 L17.3,19.5 L12,16.5 "
                        "L6.7,19.5 L8,13.6 L3.5,9.6 L9.4,9 Z"),
    # a bell: the reminders
    "icon_reminders": (SNOW, "M6,16.5 V11 A6,6 0 0 1 18,11 V16.5 L19.5,18 H4.5 Z "
                             "M10,20.5 A2.2,2.2 0 0 0 14,20.5 M12,3.5 V5"),
    # reading and seeing: a stopwatch, "Aa", a circle barred (no motion),
    # and a speech bubble giving voice to its lines
    "icon_reading_speed": (SNOW, "M12,7 A7,7 0 1 1 11.99,7 Z M10,3 H14 M12,3 V7 M12,14 L15.5,10.5"),
    "icon_text_size": (SNOW, "M2.5,19 L7.5,5 L12.5,19 M4.3,14 H10.7 "
                             "M21,12.5 V19 M21,15.75 A3,3.25 0 1 1 20.99,15.7"),
    "icon_reduce_motion": (SNOW, "M12,3.5 A8.5,8.5 0 1 1 11.99,3.5 Z M7.5,12 H16.5"),
    "icon_read_aloud": (SNOW, "M3.5,5.5 H14 V15 H8.5 L5,18.5 V15 H3.5 Z M6.5,8.8 H11 M6.5,11.8 H9.5 "
                              "M17.3,7.5 A4.5,4.5 0 0 1 17.3,13 M19.8,5 A8,8 0 0 1 19.8,15.5"),
}


def images():
    """Name -> SVG text of every image."""
    out = {
        "bubble_character": bubble(SLATE, SLATE_RIM, True, False),
        "bubble_character_round": bubble(SLATE, SLATE_RIM, False, False),
        "bubble_player": bubble(COPPER, COPPER_RIM, True, True),
        "bubble_player_round": bubble(COPPER, COPPER_RIM, False, True),
        "title_mountains": title_mountains(),
        "korvale_share": korvale_share(),
        "duskwater_share": duskwater_share(),
        "duskwater_banner": duskwater_banner(),
        "app_icon": app_icon(),
    }
    for n in range(30):
        out[f"typing_{n}"] = typing_frame(n)
    shades = {
        "green": (PINE, PINE_LIGHT, "#176B51"),
        "red": (CRIMSON, CRIMSON_LIGHT, "#9C322C"),
        "yellow": (GOLD, GOLD_LIGHT, "#D39422"),
    }
    for colour, (fill, light, shade) in shades.items():
        for kind in ("normal", "up", "center", "down"):
            name = f"{colour}_button" + ("" if kind == "normal" else f"_{kind}")
            out[name] = button_piece(kind, fill, light, shade)
    for name, (colour, d) in ICONS.items():
        out[name] = icon(f'<path d="{d}"/>', colour)
    return out


def main():
    out_dir = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="korvale-images-")
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    suffix = os.environ.get("IMAGE_SUFFIX", "@3x")
    for name, text in sorted(images().items()):
        src = os.path.join(work, name + ".svg")
        at3x = name not in ("korvale_share", "duskwater_share", "app_icon")
        dst = os.path.join(out_dir, name + (suffix if at3x else "") + ".png")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run(["rsvg-convert", "-f", "png", "-o", dst, src], check=True)
        subprocess.run(["optipng", "-quiet", "-o2", "-strip", "all", dst], check=True)


if __name__ == "__main__":
    main()
