#!/usr/bin/env python3
"""Writes the game's SVG art into assets/. Run from anywhere:

    python3 assets/tools/make_art.py

Everything is drawn from simple shapes and strokes (no text elements, no
filters), so SDL2_image's SVG rasteriser renders it the same everywhere.
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RED = "#f43a3a"
GREEN = "#15a915"
BLUE = "#3b55f4"
YELLOW = "#ffc600"
INK = "#14142a"  # outlines
COLORS = [RED, GREEN, BLUE, YELLOW]


def write(name, w, h, body, defs=""):
    path = os.path.join(ROOT, name + ".svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    d = f"<defs>{defs}</defs>" if defs else ""
    with open(path, "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
                f"{d}{body}</svg>\n")


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


# --- glyphs: stroke paths in a 100x100 box -----------------------------------

DIGITS = {
    "0": "M50 14 C30 14 27 34 27 50 C27 66 30 86 50 86 C70 86 73 66 73 50 C73 34 70 14 50 14 Z",
    "1": "M36 30 L54 15 L54 86 M38 86 L70 86",
    "2": "M29 32 C31 18 42 14 51 14 C63 14 72 22 72 34 C72 50 50 60 29 86 L73 86",
    "3": "M30 22 C36 16 44 14 51 14 C63 14 70 21 70 31 C70 42 61 48 49 48 C62 48 73 55 73 67 C73 79 63 86 50 86 "
         "C41 86 33 83 28 76",
    "4": "M62 86 L62 14 L26 64 L76 64",
    "5": "M69 15 L36 15 L32 47 C38 43 44 41 51 41 C64 41 72 50 72 63 C72 77 62 86 49 86 C40 86 33 83 28 77",
    "6": "M67 20 C62 16 57 14 51 14 C36 14 28 30 28 52 C28 74 37 86 51 86 C63 86 72 77 72 65 C72 53 63 45 51 45 "
         "C40 45 31 51 28 60",
    "7": "M28 15 L72 15 L44 86",
    "8": "M50 48 C39 48 32 41 32 31 C32 21 40 14 50 14 C60 14 68 21 68 31 C68 41 61 48 50 48 C37 48 28 56 28 67 "
         "C28 78 38 86 50 86 C62 86 72 78 72 67 C72 56 63 48 50 48 Z",
    "9": "M33 80 C38 84 43 86 49 86 C64 86 72 70 72 48 C72 26 63 14 49 14 C37 14 28 23 28 35 C28 47 37 55 49 55 "
         "C60 55 69 49 72 40",
    "+": "M50 28 L50 72 M28 50 L72 50",
    "Z": "M28 16 L72 16 L28 84 L72 84",
    "E": "M70 16 L32 16 L32 84 L70 84 M32 50 L62 50",
    "P": "M32 84 L32 16 L54 16 C66 16 72 24 72 34 C72 44 66 52 54 52 L32 52",
    "O": "M50 15 C32 15 27 33 27 50 C27 67 32 85 50 85 C68 85 73 67 73 50 C73 33 68 15 50 15 Z",
    "!": "M50 16 L50 62 M50 80 L50 82",
}
UNDERLINE = "M34 96 L66 96"  # marks 6 and 9, which look alike upside down


def glyph(ch, x, y, size, core="#ffffff", edge=INK, core_w=10, edge_w=19, underline=False):
    """A stroked glyph whose 100x100 box is placed at (x, y) scaled to `size`."""
    d = DIGITS[ch] + (" " + UNDERLINE if underline else "")
    s = size / 100
    t = f'transform="translate({fmt(x)} {fmt(y)}) scale({fmt(s)})"'
    return (f'<path d="{d}" {t} fill="none" stroke="{edge}" stroke-width="{edge_w}" stroke-linecap="round" '
            f'stroke-linejoin="round"/>'
            f'<path d="{d}" {t} fill="none" stroke="{core}" stroke-width="{core_w}" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')


def word(text, cx, cy, size, spacing=0.62, **kw):
    """Glyphs side by side, centred on (cx, cy)."""
    n = len(text)
    step = size * spacing
    x0 = cx - step * (n - 1) / 2 - size / 2
    return "".join(glyph(c, x0 + i * step, cy - size / 2, size, **kw) for i, c in enumerate(text))


def rrect(x, y, w, h, r, fill, stroke="none", sw=0, extra=""):
    return (f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(r)}" ry="{fmt(r)}" '
            f'fill="{fill}" stroke="{stroke}" stroke-width="{fmt(sw)}" {extra}/>')


def circle(cx, cy, r, fill, stroke="none", sw=0, extra=""):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{fill}" stroke="{stroke}" stroke-width="{fmt(sw)}" {extra}/>'


def poly(points, fill, stroke="none", sw=0, extra=""):
    pts = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)
    return f'<polygon points="{pts}" fill="{fill}" stroke="{stroke}" stroke-width="{fmt(sw)}" stroke-linejoin="round" {extra}/>'


def lin(id_, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<linearGradient id="{id_}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(id_, stops, cx, cy, r):
    """A radial gradient in user units (the rasteriser gets bounding-box units wrong)."""
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return (f'<radialGradient id="{id_}" gradientUnits="userSpaceOnUse" cx="{fmt(cx)}" cy="{fmt(cy)}" '
            f'fx="{fmt(cx)}" fy="{fmt(cy)}" r="{fmt(r)}">{s}</radialGradient>')


def star(cx, cy, r_out, r_in, n, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# --- the colour shapes (white, so the centre symbol's colour shows on them) --

def shape_body(kind, fill="#ffffff", stroke=INK, sw=5):
    if kind == "red":  # circle
        return circle(50, 50, 45, fill, stroke, sw)
    if kind == "green":  # square
        return rrect(8, 8, 84, 84, 12, fill, stroke, sw)
    if kind == "blue":  # triangle
        return poly([(50, 1), (99, 90), (1, 90)], fill, stroke, sw)
    return poly([(50, 2), (98, 50), (50, 98), (2, 50)], fill, stroke, sw)  # yellow: diamond


def cards():
    W, H = 240, 352
    face_defs = lin("g", [(0, "#ffffff", 1), (0.55, "#f2f2f2", 1), (1, "#d5d5d5", 1)], 0, 0, 0.35, 1)
    write("cards/face", W, H,
          rrect(4, 4, W - 8, H - 8, 24, "url(#g)", INK, 6) +
          rrect(16, 16, W - 32, H - 32, 16, "none", "#e4e4e4", 4) +
          # a soft sheen across the top half
          f'<path d="M16 40 C70 24 160 60 224 30 L224 32 L224 16 L16 16 Z" fill="#ffffff" opacity="0.6"/>',
          face_defs)
    write("cards/state", W, H, rrect(4, 4, W - 8, H - 8, 24, "#ffffff"))
    # The back: navy with a ring of diamonds and the name in a red oval.
    back = rrect(4, 4, W - 8, H - 8, 24, "url(#b)", INK, 6)
    back += rrect(16, 16, W - 32, H - 32, 16, "none", "#ffffff", 5, 'opacity="0.9"')
    for i in range(7):
        for j in range(10):
            x, y = 30 + i * 30, 32 + j * 32
            back += poly([(x, y - 7), (x + 7, y), (x, y + 7), (x - 7, y)], "#ffffff", extra='opacity="0.07"')
    back += f'<ellipse cx="120" cy="176" rx="92" ry="58" transform="rotate(-28 120 176)" fill="{RED}" stroke="{INK}" stroke-width="6"/>'
    back += f'<ellipse cx="120" cy="176" rx="80" ry="47" transform="rotate(-28 120 176)" fill="none" stroke="#ffffff" stroke-width="3" opacity="0.7"/>'
    back += f'<g transform="rotate(-28 120 176)">{word("ZEPO", 120, 176, 52, 0.7, core=YELLOW, core_w=13, edge_w=24)}</g>'
    write("cards/back", W, H, back,
          lin("b", [(0, "#2b3170", 1), (1, "#121536", 1)]) )
    # The deck: three backs stacked.
    deck = ""
    for k, off in enumerate([(14, 14), (7, 7), (0, 0)]):
        ox, oy = off
        deck += rrect(4 + ox, 4 + oy, W - 8, H - 8, 24, "#1b1f4a" if k < 2 else "url(#b)", INK, 6)
    deck += rrect(16, 16, W - 32, H - 32, 16, "none", "#ffffff", 5, 'opacity="0.9"')
    deck += f'<ellipse cx="120" cy="176" rx="92" ry="58" transform="rotate(-28 120 176)" fill="{RED}" stroke="{INK}" stroke-width="6"/>'
    deck += f'<g transform="rotate(-28 120 176)">{word("ZEPO", 120, 176, 52, 0.7, core=YELLOW, core_w=13, edge_w=24)}</g>'
    write("cards/deck", W + 14, H + 14, deck, lin("b", [(0, "#2b3170", 1), (1, "#121536", 1)]))

    for n in range(10):
        if n in (6, 9):
            # smaller, with a bar underneath
            bar = "M36 93 L64 93"
            body = glyph(str(n), 9, -1, 82, edge_w=23, core_w=12)
            body += f'<path d="{bar}" stroke="{INK}" stroke-width="15" stroke-linecap="round"/>'
            body += f'<path d="{bar}" stroke="#ffffff" stroke-width="8" stroke-linecap="round"/>'
        else:
            body = glyph(str(n), 0, 0, 100)
        write(f"cards/rank_{n}", 100, 100, body)
    # skip: a ring with a bar through it
    write("cards/skip", 100, 100,
          circle(50, 50, 32, "none", INK, 21) + circle(50, 50, 32, "none", "#ffffff", 11) +
          '<path d="M28 72 L72 28" stroke="%s" stroke-width="21" stroke-linecap="round"/>' % INK +
          '<path d="M28 72 L72 28" stroke="#ffffff" stroke-width="11" stroke-linecap="round"/>')
    # reverse: two arrows chasing each other
    arrow = "M22 58 C22 32 40 22 60 22 L60 10 L84 30 L60 50 L60 38 C46 38 38 44 38 58 Z"
    rev = ""
    for rot in (0, 180):
        rev += f'<path d="{arrow}" transform="rotate({rot} 50 50)" fill="#ffffff" stroke="{INK}" stroke-width="6" stroke-linejoin="round"/>'
    write("cards/reverse", 100, 100, rev)
    # +2: two small cards, one over the other
    p2 = rrect(18, 14, 40, 58, 7, "#ffffff", INK, 6, 'transform="rotate(-12 38 43)"')
    p2 += rrect(42, 30, 40, 58, 7, "#ffffff", INK, 6, 'transform="rotate(10 62 59)"')
    write("cards/plus2", 100, 100, p2)
    write("cards/plus2_corner", 100, 100, word("+2", 50, 50, 66, 0.62, core_w=12, edge_w=22))
    write("cards/plus4_corner", 100, 100, word("+4", 50, 50, 66, 0.62, core_w=12, edge_w=22))
    # +4 centre: four cards in the four colours, fanned
    p4 = ""
    for i, c in enumerate(COLORS):
        a = -27 + i * 18
        p4 += rrect(38, 18, 30, 46, 6, c, INK, 4, f'transform="rotate({a} 50 86)"')
    p4 += word("+4", 50, 80, 30, 0.62, core_w=12, edge_w=24)
    write("cards/plus4", 100, 100, p4)
    # wild: an oval of four coloured quarters, each with its colour's shape
    wild = f'<g transform="rotate(-20 50 50)">'
    quarters = [(RED, "M50 50 L50 6 A30 44 0 0 0 20 50 Z"), (BLUE, "M50 50 L20 50 A30 44 0 0 0 50 94 Z"),
                (YELLOW, "M50 50 L50 94 A30 44 0 0 0 80 50 Z"), (GREEN, "M50 50 L80 50 A30 44 0 0 0 50 6 Z")]
    for c, d in quarters:
        wild += f'<path d="{d}" fill="{c}"/>'
    wild += f'<ellipse cx="50" cy="50" rx="30" ry="44" fill="none" stroke="{INK}" stroke-width="6"/>'
    wild += circle(39, 36, 5, "#ffffff")
    wild += poly([(36, 58), (42, 68), (30, 68)], "#ffffff")
    wild += poly([(61, 57), (66, 63), (61, 69), (56, 63)], "#ffffff")
    wild += rrect(56, 30, 10, 10, 2, "#ffffff")
    wild += "</g>"
    write("cards/wild", 100, 100, wild)
    for kind in ("red", "green", "blue", "yellow"):
        write(f"cards/shape_{kind}", 100, 100, shape_body(kind))


def backgrounds():
    W, H = 1920, 1080
    palettes = {
        "BG1": ("#1f8a5a", "#0f5a3a", "#06291c"),  # green baize
        "BG2": ("#3a4fb8", "#22307a", "#0c1236"),  # royal blue
        "BG3": ("#a83262", "#6e1b40", "#2a0818"),  # wine
    }
    for name, (c0, c1, c2) in palettes.items():
        defs = rad("f", [(0, c0, 1), (0.6, c1, 1), (1, c2, 1)], 960, 520, 1150)
        defs += rad("v", [(0.55, "#000000", 0), (1, "#000000", 0.55)], 960, 540, 1100)
        body = f'<rect width="{W}" height="{H}" fill="url(#f)"/>'
        # faint shapes of the four colours scattered over the felt
        k = 0
        for j in range(9):
            for i in range(16):
                x = 60 + i * 120 + (60 if j % 2 else 0)
                y = 60 + j * 120
                kind = ["red", "green", "blue", "yellow"][k % 4]
                k += 1
                s = 0.26
                body += f'<g transform="translate({x - 13} {y - 13}) scale({s})" opacity="0.06">{shape_body(kind, "#ffffff", "none", 0)}</g>'
        # the table: an oval rail around the play area
        body += f'<ellipse cx="960" cy="540" rx="700" ry="330" fill="none" stroke="#ffffff" stroke-width="6" opacity="0.12"/>'
        body += f'<ellipse cx="960" cy="540" rx="680" ry="312" fill="#000000" opacity="0.08"/>'
        body += f'<ellipse cx="960" cy="540" rx="250" ry="150" fill="none" stroke="#ffffff" stroke-width="3" opacity="0.08"/>'
        body += f'<rect width="{W}" height="{H}" fill="url(#v)"/>'
        write(name, W, H, body, defs)


def ui():
    # the table tint: clear in the middle, the colour at the rim
    write("table/tint", 1920, 1080, '<rect width="1920" height="1080" fill="url(#t)"/>',
          rad("t", [(0.35, "#ffffff", 0), (0.8, "#ffffff", 0.55), (1, "#ffffff", 0.9)], 960, 540, 1100))
    write("ui/seat_glow", 200, 200, '<circle cx="100" cy="100" r="100" fill="url(#g)"/>',
          rad("g", [(0, "#ffffff", 1), (0.5, "#ffffff", 0.55), (1, "#ffffff", 0)], 100, 100, 100))
    ring = circle(100, 100, 88, "none", "#ffffff", 16)
    write("ui/timer_ring", 200, 200, ring)
    write("ui/timer_track", 200, 200, circle(100, 100, 88, "none", "#000000", 20, 'opacity="0.35"'))
    write("ui/avatar_frame", 200, 200,
          circle(100, 100, 90, "none", INK, 14) + circle(100, 100, 90, "none", "url(#gold)", 9),
          lin("gold", [(0, "#fff2a8", 1), (0.5, "#f2b632", 1), (1, "#a8671a", 1)]))
    write("ui/avatar_mask", 200, 200, circle(100, 100, 86, "#ffffff"))
    # the spinner: dots round a ring, growing towards the head; the Loader
    # turns it clockwise
    dots = ""
    for k in range(8):
        a = math.radians(k * 45 - 90)
        t = k / 7
        dots += circle(100 + 68 * math.cos(a), 100 + 68 * math.sin(a), 11 + 9 * t, "#ffffff", INK, 5,
                       f'opacity="{fmt(0.35 + 0.65 * t)}"')
    write("ui/spinner", 200, 200, dots)
    # direction: two arcs with heads, clockwise and anticlockwise
    def arcs(cw):
        out = ""
        for rot in (0, 180):
            d = "M100 22 A78 78 0 0 1 170 68"
            head = [(182, 54), (178, 92), (148, 74)]
            g = f'<g transform="rotate({rot} 100 100)">'
            g += f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="20" stroke-linecap="round"/>'
            g += f'<path d="{d}" fill="none" stroke="#ffffff" stroke-width="11" stroke-linecap="round"/>'
            g += poly(head, "#ffffff", INK, 5)
            g += "</g>"
            out += g
        if not cw:
            out = f'<g transform="translate(200 0) scale(-1 1)">{out}</g>'
        return out
    write("ui/direction_cw", 200, 200, arcs(True))
    write("ui/direction_ccw", 200, 200, arcs(False))
    write("ui/panel", 800, 520,
          rrect(6, 6, 788, 508, 40, "url(#p)", INK, 8) + rrect(22, 22, 756, 476, 28, "none", "#ffffff", 3, 'opacity="0.25"'),
          lin("p", [(0, "#33407e", 1), (1, "#1a2150", 1)]))
    write("ui/banner", 900, 110,
          rrect(4, 4, 892, 102, 51, "#0c1030", "#ffffff", 4, 'opacity="0.82"'))
    write("ui/name_plate", 260, 60, rrect(3, 3, 254, 54, 27, "#0c1030", "#ffffff", 3, 'opacity="0.78"'))
    write("ui/crown", 200, 150,
          poly([(20, 130), (10, 40), (60, 80), (100, 16), (140, 80), (190, 40), (180, 130)], "url(#gold)", INK, 8) +
          circle(10, 40, 11, YELLOW, INK, 5) + circle(100, 16, 12, YELLOW, INK, 5) + circle(190, 40, 11, YELLOW, INK, 5) +
          circle(60, 108, 9, RED, INK, 4) + circle(100, 108, 9, BLUE, INK, 4) + circle(140, 108, 9, GREEN, INK, 4),
          lin("gold", [(0, "#fff2a8", 1), (0.5, "#f2b632", 1), (1, "#a8671a", 1)]))
    write("ui/place_panel", 420, 120,
          rrect(4, 4, 412, 112, 24, "url(#p)", INK, 6) + rrect(14, 14, 392, 92, 16, "none", "#ffffff", 2, 'opacity="0.3"'),
          lin("p", [(0, "#3a4890", 1), (1, "#1c2458", 1)]))
    write("ui/ribbon", 700, 140,
          poly([(0, 40), (90, 40), (70, 90), (90, 140), (0, 140), (30, 90)], "#a11d3a", INK, 5) +
          poly([(700, 40), (610, 40), (630, 90), (610, 140), (700, 140), (670, 90)], "#a11d3a", INK, 5) +
          rrect(60, 10, 580, 110, 20, RED, INK, 7))
    write("ui/logo", 600, 260,
          f'<ellipse cx="300" cy="130" rx="280" ry="116" fill="{RED}" stroke="{INK}" stroke-width="10" transform="rotate(-8 300 130)"/>' +
          f'<ellipse cx="300" cy="130" rx="254" ry="96" fill="none" stroke="#ffffff" stroke-width="5" opacity="0.7" transform="rotate(-8 300 130)"/>' +
          f'<g transform="rotate(-8 300 130)">{word("ZEPO", 300, 130, 150, 0.68, core=YELLOW, core_w=13, edge_w=24)}</g>')


def badges():
    write("badges/skip", 200, 200,
          circle(100, 100, 92, "url(#r)", INK, 8) +
          circle(100, 100, 48, "none", "#ffffff", 16) +
          '<path d="M66 134 L134 66" stroke="#ffffff" stroke-width="16" stroke-linecap="round"/>',
          rad("r", [(0, "#ff7070", 1), (1, "#c01818", 1)], 80, 70, 110))
    for name, label, c0, c1 in (("plus2", "+2", "#ffb040", "#d86a00"), ("plus4", "+4", "#b070ff", "#5a1fc0")):
        write(f"badges/{name}", 200, 200,
              poly(star(100, 100, 96, 78, 14), "url(#r)", INK, 7) +
              word(label, 100, 100, 104, 0.62, core_w=12, edge_w=22),
              rad("r", [(0, c0, 1), (1, c1, 1)], 80, 70, 110))
    write("badges/caught", 200, 200,
          poly(star(100, 100, 98, 58, 10), "url(#r)", INK, 7) + glyph("!", 50, 50, 100, core_w=12, edge_w=24),
          rad("r", [(0, "#ffe066", 1), (1, "#ff5a1f", 1)], 100, 100, 100))
    write("badges/zepo", 300, 200,
          '<path d="M30 20 L270 20 C285 20 290 28 290 40 L290 130 C290 142 285 150 270 150 L120 150 L70 192 L80 150 '
          'L30 150 C15 150 10 142 10 130 L10 40 C10 28 15 20 30 20 Z" fill="url(#r)" stroke="%s" stroke-width="8" '
          'stroke-linejoin="round"/>' % INK +
          word("ZEPO", 150, 86, 84, 0.64, core="#ffffff", core_w=12, edge_w=22),
          lin("r", [(0, "#ffd84a", 1), (1, "#ff8a00", 1)]))


def buttons():
    fills = {"green": ("#5fe35f", "#159a15"), "red": ("#ff7a7a", "#c81f1f"), "blue": ("#7a8cff", "#2a3fd0"),
             "yellow": ("#ffe070", "#e0a000"), "grey": ("#c8ccd8", "#6a7088")}
    for name, (c0, c1) in fills.items():
        write(f"buttons/{name}", 360, 120,
              rrect(4, 8, 352, 108, 54, "#000000", extra='opacity="0.35"') +
              rrect(4, 4, 352, 104, 52, "url(#g)", INK, 6) +
              rrect(22, 12, 316, 34, 17, "#ffffff", extra='opacity="0.28"'),
              lin("g", [(0, c0, 1), (1, c1, 1)]))
    write("buttons/round", 120, 120,
          circle(60, 63, 54, "#000000", extra='opacity="0.35"') + circle(60, 60, 54, "url(#g)", INK, 6) +
          '<ellipse cx="60" cy="34" rx="34" ry="14" fill="#ffffff" opacity="0.25"/>',
          lin("g", [(0, "#5d6fd6", 1), (1, "#26306e", 1)]))
    bars = "".join(f'<path d="M34 {y} L86 {y}" stroke="#ffffff" stroke-width="10" stroke-linecap="round"/>'
                   for y in (40, 60, 80))
    write("ui/menu", 120, 120, circle(60, 60, 54, "url(#g)", INK, 6) + bars,
          lin("g", [(0, "#5d6fd6", 1), (1, "#26306e", 1)]))
    write("ui/chat", 120, 120,
          circle(60, 60, 54, "url(#g)", INK, 6) +
          '<path d="M30 40 C30 32 36 28 44 28 L76 28 C84 28 90 32 90 40 L90 66 C90 74 84 78 76 78 L54 78 L38 92 L40 78 '
          'C34 78 30 74 30 66 Z" fill="#ffffff"/>' +
          circle(46, 53, 5, "#26306e") + circle(60, 53, 5, "#26306e") + circle(74, 53, 5, "#26306e"),
          lin("g", [(0, "#5d6fd6", 1), (1, "#26306e", 1)]))
    write("ui/badge", 100, 100,
          circle(50, 50, 44, "url(#g)", "#ffffff", 6) + '<ellipse cx="50" cy="28" rx="24" ry="10" fill="#ffffff" opacity="0.25"/>',
          lin("g", [(0, "#ff6a6a", 1), (1, "#d42020", 1)]))
    write("buttons/close", 120, 120,
          circle(60, 60, 54, "url(#g)", INK, 6) +
          '<path d="M40 40 L80 80 M80 40 L40 80" stroke="#ffffff" stroke-width="12" stroke-linecap="round"/>',
          lin("g", [(0, "#ff7a7a", 1), (1, "#c81f1f", 1)]))
    write("buttons/zepo_round", 260, 260,
          circle(130, 136, 120, "#000000", extra='opacity="0.35"') +
          poly(star(130, 130, 122, 106, 18), "url(#g)", INK, 8) +
          circle(130, 130, 92, "none", "#ffffff", 5, 'opacity="0.6"') +
          word("ZEPO", 130, 130, 92, 0.6, core=YELLOW, core_w=13, edge_w=25),
          rad("g", [(0, "#ff8a5a", 1), (0.7, "#e32b2b", 1), (1, "#9a1010", 1)], 110, 100, 130))
    write("ui/zepo_button", 440, 220,
          rrect(8, 18, 424, 196, 98, "#000000", extra='opacity="0.35"') +
          rrect(8, 8, 424, 196, 98, "url(#z)", INK, 8) +
          rrect(36, 20, 368, 60, 30, "#ffffff", extra='opacity="0.25"') +
          word("ZEPO", 220, 108, 120, 0.62, core=YELLOW, core_w=13, edge_w=25),
          lin("z", [(0, "#ff6a4a", 1), (1, "#b81414", 1)]))
    write("ui/button", 400, 110,
          rrect(4, 10, 392, 96, 48, "#000000", extra='opacity="0.35"') +
          rrect(4, 4, 392, 94, 47, "url(#g)", INK, 6) +
          rrect(24, 12, 352, 30, 15, "#ffffff", extra='opacity="0.28"'),
          lin("g", [(0, "#5fe35f", 1), (1, "#159a15", 1)]))
    # the colour picker's four buttons: the colour with its shape
    for kind, c in zip(("red", "green", "blue", "yellow"), COLORS):
        write(f"ui/color_{kind}", 200, 200,
              rrect(6, 6, 188, 188, 36, c, INK, 8) + rrect(18, 14, 164, 50, 25, "#ffffff", extra='opacity="0.25"') +
              f'<g transform="translate(45 45) scale(1.1)">{shape_body(kind, "#ffffff", INK, 5)}</g>')


SKIN = ["#f8d5b5", "#e9b48a", "#c98b5e", "#8d5a3b", "#f1c7a0", "#6b4029"]
HAIR = ["#2b1a10", "#6b3a1c", "#e0b040", "#b8401a", "#1a1a1a", "#7a7a80"]
BGS = ["#ff8a80", "#80d8ff", "#b9f6ca", "#ffe57f", "#ea80fc", "#ffab40", "#84ffff", "#ccff90", "#f48fb1",
       "#9fa8da", "#ffcc80", "#a5d6a7"]


def avatars():
    for i in range(12):
        skin = SKIN[i % len(SKIN)]
        hair = HAIR[(i * 5) % len(HAIR)]
        shirt = COLORS[i % 4]
        style = i % 6
        b = circle(100, 100, 98, BGS[i])
        b += circle(100, 100, 98, "url(#sh)")
        # shoulders
        b += (f'<path d="M35 173 C40 148 65 140 100 140 C135 140 160 148 165 173 A98 98 0 0 1 35 173 Z" '
              f'fill="{shirt}" stroke="{INK}" stroke-width="4"/>')
        b += f'<path d="M88 140 L100 158 L112 140 Z" fill="{skin}"/>'
        # hair behind the head for long styles
        if style in (1, 4):
            b += f'<path d="M52 96 C52 50 148 50 148 96 L152 150 C140 160 60 160 48 150 Z" fill="{hair}" stroke="{INK}" stroke-width="4"/>'
        b += f'<ellipse cx="100" cy="96" rx="42" ry="48" fill="{skin}" stroke="{INK}" stroke-width="4"/>'
        b += f'<ellipse cx="58" cy="100" rx="8" ry="11" fill="{skin}" stroke="{INK}" stroke-width="3"/>'
        b += f'<ellipse cx="142" cy="100" rx="8" ry="11" fill="{skin}" stroke="{INK}" stroke-width="3"/>'
        # hair on top
        if style == 0:
            b += f'<path d="M58 86 C56 50 144 46 142 86 C130 70 110 64 90 70 C78 74 66 78 58 86 Z" fill="{hair}" stroke="{INK}" stroke-width="4"/>'
        elif style == 1:
            b += f'<path d="M58 90 C58 52 142 52 142 90 C126 76 84 70 58 90 Z" fill="{hair}" stroke="{INK}" stroke-width="4"/>'
        elif style == 2:
            pts = [(58, 88), (62, 58), (74, 66), (82, 44), (94, 60), (104, 40), (114, 58), (128, 46), (132, 66),
                   (142, 60), (142, 88), (120, 72), (82, 72)]
            b += poly(pts, hair, INK, 4)
        elif style == 3:
            b += circle(100, 44, 20, hair, INK, 4)
            b += f'<path d="M58 88 C58 54 142 54 142 88 C120 70 80 70 58 88 Z" fill="{hair}" stroke="{INK}" stroke-width="4"/>'
        elif style == 4:
            b += f'<path d="M58 92 C62 56 138 56 142 92 L136 80 C116 62 84 62 64 80 Z" fill="{hair}" stroke="{INK}" stroke-width="4"/>'
            b += circle(128, 66, 9, COLORS[(i + 1) % 4], INK, 3)
        else:
            # a cap
            b += f'<path d="M56 84 C56 46 144 46 144 84 Z" fill="{COLORS[(i + 2) % 4]}" stroke="{INK}" stroke-width="4"/>'
            b += f'<path d="M100 80 L168 84 C168 92 150 94 100 88 Z" fill="{COLORS[(i + 2) % 4]}" stroke="{INK}" stroke-width="4"/>'
        # face
        b += circle(84, 100, 6, INK) + circle(116, 100, 6, INK)
        b += circle(86, 98, 2, "#ffffff") + circle(118, 98, 2, "#ffffff")
        b += f'<ellipse cx="74" cy="116" rx="8" ry="5" fill="#ff6a6a" opacity="0.35"/>'
        b += f'<ellipse cx="126" cy="116" rx="8" ry="5" fill="#ff6a6a" opacity="0.35"/>'
        if i % 3 == 0:
            b += f'<path d="M86 120 C92 130 108 130 114 120" fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>'
        elif i % 3 == 1:
            b += f'<path d="M84 118 C90 134 110 134 116 118 Z" fill="#ffffff" stroke="{INK}" stroke-width="4" stroke-linejoin="round"/>'
        else:
            b += f'<path d="M88 122 L112 122" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>'
            b += f'<path d="M80 88 L92 86 M108 86 L120 88" stroke="{INK}" stroke-width="3" stroke-linecap="round"/>'
        if i in (2, 7, 10):  # glasses
            b += circle(84, 100, 14, "none", INK, 4) + circle(116, 100, 14, "none", INK, 4)
            b += f'<path d="M98 100 L102 100" stroke="{INK}" stroke-width="4"/>'
        if i in (5, 11):  # beard
            b += f'<path d="M62 108 C66 150 134 150 138 108 C130 130 70 130 62 108 Z" fill="{hair}" stroke="{INK}" stroke-width="3"/>'
        # 3 and 4 change places, so the computer seats' first pictures fit
        # their names (Kate 2, Shirley 3, William 4).
        write(f"avatars/{ {2: 4, 3: 3}.get(i, i + 1) }", 200, 200, b,
              rad("sh", [(0.6, "#ffffff", 0), (1, "#000000", 0.25)], 100, 100, 100))


def clips():
    n = 8
    # wild: four coloured rays that spin out and fade
    for f in range(n):
        t = f / (n - 1)
        r = 60 + 190 * t
        op = 1 - t * 0.9
        body = ""
        for k, c in enumerate(COLORS * 2):
            a0 = math.radians(k * 45 + t * 90)
            a1 = a0 + math.radians(22)
            p = [(256, 256), (256 + r * math.cos(a0), 256 + r * math.sin(a0)),
                 (256 + r * math.cos(a1), 256 + r * math.sin(a1))]
            body += poly(p, c, extra=f'opacity="{fmt(op)}"')
        body += circle(256, 256, 40 + 30 * t, "#ffffff", extra=f'opacity="{fmt(op * 0.8)}"')
        for k in range(8):
            a = math.radians(k * 45 + 22 + t * 120)
            body += poly(star(256 + r * 0.8 * math.cos(a), 256 + r * 0.8 * math.sin(a), 14, 6, 4), "#ffffff",
                         extra=f'opacity="{fmt(op)}"')
        write(f"anim/wild_{f}", 512, 512, body)
    # colour change: a ring that widens and fades (tinted with the new colour)
    for f in range(n):
        t = f / (n - 1)
        body = circle(256, 256, 40 + 200 * t, "none", "#ffffff", 40 * (1 - t) + 4, f'opacity="{fmt(1 - t * 0.85)}"')
        body += circle(256, 256, 20 + 120 * t, "none", "#ffffff", 16 * (1 - t) + 2, f'opacity="{fmt(0.8 - t * 0.7)}"')
        if t < 0.6:
            body += circle(256, 256, 60 * (1 - t / 0.6), "#ffffff", extra=f'opacity="{fmt(0.9 - t)}"')
        write(f"anim/color_{f}", 512, 512, body)


if __name__ == "__main__":
    cards()
    backgrounds()
    ui()
    badges()
    buttons()
    avatars()
    clips()
