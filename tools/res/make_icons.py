#!/usr/bin/python3
"""Draw the program's icons as SVG and render them to 8-bit RGBA PNG.

The SVG sources go to resources/src/<path>.svg, the PNGs to resources/<path>.
Run once after changing a drawing; the build only uses the committed PNGs.

usage: make_icons.py [--svg-only] [resources-dir]
Needs rsvg-convert (Debian librsvg2-bin).
"""
import math
import os
import subprocess
import sys

FG = "#E8EDF2"       # light strokes and fills on the dark interface
DIM = "#6B7480"      # disabled look
RED = "#E53935"


# ---------------------------------------------------------------- helpers

def svg(w, h, body, defs=""):
    d = "<defs>%s</defs>" % defs if defs else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">%s%s</svg>\n' % (w, h, w, h, d, body))


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def stroke(width, color=FG, extra=""):
    return ('fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"%s' % (color, f(width), extra))


def path(d, width, color=FG, extra=""):
    return '<path d="%s" %s/>' % (d, stroke(width, color, extra))


def fpath(d, color=FG, extra=""):
    return '<path d="%s" fill="%s"%s/>' % (d, color, extra)


def line(x1, y1, x2, y2, width, color=FG):
    return path("M%s %sL%s %s" % (f(x1), f(y1), f(x2), f(y2)), width, color)


def circle(cx, cy, r, width=None, color=FG, fill=None, extra=""):
    if width is None:
        return '<circle cx="%s" cy="%s" r="%s" fill="%s"%s/>' % (f(cx), f(cy), f(r), fill or color, extra)
    return '<circle cx="%s" cy="%s" r="%s" %s%s/>' % (f(cx), f(cy), f(r), stroke(width, color), extra)


def rect(x, y, w, h, rx=0, width=None, color=FG, fill=None, extra=""):
    geo = 'x="%s" y="%s" width="%s" height="%s" rx="%s"' % (f(x), f(y), f(w), f(h), f(rx))
    if width is None:
        return '<rect %s fill="%s"%s/>' % (geo, fill or color, extra)
    return '<rect %s %s%s/>' % (geo, stroke(width, color), extra)


def poly(points, color=FG):
    return fpath("M" + "L".join("%s %s" % (f(x), f(y)) for x, y in points) + "Z", color)


def arrow_head(x, y, ang, size, color=FG):
    """Filled triangle with its tip at (x, y) pointing along ang (radians)."""
    bx, by = x - size * math.cos(ang), y - size * math.sin(ang)
    nx, ny = -math.sin(ang) * size * 0.6, math.cos(ang) * size * 0.6
    return poly([(x, y), (bx + nx, by + ny), (bx - nx, by - ny)], color)


def arc(cx, cy, r, a0, a1):
    """SVG arc path from angle a0 to a1 (degrees, clockwise on screen)."""
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    large = 1 if abs(a1 - a0) > 180 else 0
    sweep = 1 if a1 > a0 else 0
    return "M%s %sA%s %s 0 %d %d %s %s" % (f(x0), f(y0), f(r), f(r), large, sweep, f(x1), f(y1))


# ---------------------------------------------------------------- small icons

def chevron(w, h, direction, lw=None):
    s = min(w, h)
    lw = lw or max(2.0, s * 0.09)
    cx, cy, a = w / 2, h / 2, s * 0.22
    if direction == "left":
        d = "M%s %sL%s %sL%s %s" % (f(cx + a * 0.5), f(cy - a), f(cx - a * 0.5), f(cy), f(cx + a * 0.5), f(cy + a))
    else:
        d = "M%s %sL%s %sL%s %s" % (f(cx - a * 0.5), f(cy - a), f(cx + a * 0.5), f(cy), f(cx - a * 0.5), f(cy + a))
    return d, lw


def icon_page(w, h, direction):
    # double chevron inside a rounded frame
    lw = 2.2
    body = rect(1.5, 1.5, w - 3, h - 3, 6, lw * 0.8)
    off = 4 if direction == "right" else -4
    for dx in (-off / 2 - 0.0, off / 2 + 0.0):
        d, _ = chevron(w, h, direction)
        body += '<g transform="translate(%s 0)">%s</g>' % (f(dx), path(d, lw))
    return svg(w, h, body)


def icon_back_small(w, h):
    # left arrow, 36 x 26
    lw = 2.6
    body = path("M%s %sH%s" % (f(w - 5), f(h / 2), f(7)), lw)
    body += path("M%s %sL%s %sL%s %s" % (f(15), f(4), f(5), f(h / 2), f(15), f(h - 4)), lw)
    return svg(w, h, body)


def icon_fullscreen(w, h):
    lw, m, a = 3, 6, 10
    d = ("M{m} {ma}V{m}H{ma} M{wa} {m}H{wm}V{ma} M{wm} {ha}V{hm}H{wa} M{ma} {hm}H{m}V{ha}"
         .format(m=m, ma=m + a, wa=w - m - a, wm=w - m, ha=h - m - a, hm=h - m))
    return svg(w, h, path(d, lw))


def link_glyph(w, h, broken):
    # two plug halves meeting in the middle; offline shows a gap and a slash
    lw = 3
    cy = h / 2
    gap = 7 if broken else 0
    lx = w / 2 - 3 - gap / 2
    rx = w / 2 + 3 + gap / 2
    body = line(3, cy, lx - 9, cy, lw)
    body += rect(lx - 10, cy - 8, 10, 16, 3, None)             # left plug body
    body += line(lx, cy - 4, lx + 5, cy - 4, 2.4)              # prongs
    body += line(lx, cy + 4, lx + 5, cy + 4, 2.4)
    body += rect(rx, cy - 8, 10, 16, 3, None)                  # right socket body
    body += rect(rx - 3, cy - 7, 3, 14, 1, None)
    body += line(rx + 9, cy, w - 3, cy, lw)
    if broken:
        body += line(w / 2 - 6, h - 4, w / 2 + 6, 4, 2.6)
    return svg(w, h, body)


def icon_edit(w, h):
    # pencil at 45 degrees
    body = '<g transform="rotate(45 16 16)">'
    body += rect(13, 3, 6, 19, 1, None)
    body += poly([(13, 23), (19, 23), (16, 29)])
    body += rect(13, 3, 6, 3, 1, None, fill="#9AA4AE")
    body += '</g>'
    body += line(5, 29.5, 27, 29.5, 1.5)
    return svg(w, h, body)


def icon_switch(w, h):
    # two opposite arrows (swap)
    lw = 1.8
    body = path("M3 7H16", lw) + arrow_head(18, 7, 0, 5)
    body += path("M17 13H4", lw) + arrow_head(2, 13, math.pi, 5)
    return svg(w, h, body)


def icon_phase(w, h, negative):
    # one period of a sine wave inside a circle; negative starts downwards
    lw = 1.8
    sign = 1 if negative else -1
    pts = []
    for i in range(41):
        x = 5 + 14 * i / 40
        y = 12 + sign * 5 * math.sin(2 * math.pi * i / 40)
        pts.append("%s %s" % (f(x), f(y)))
    body = circle(12, 12, 10.5, 1.6)
    body += path("M" + "L".join(pts), lw)
    return svg(w, h, body)


def icon_close(w, h):
    return svg(w, h, path("M8 8L24 24M24 8L8 24", 3.2))


def icon_arrow_right(w, h, color=FG):
    lw = 4
    body = path("M8 %sH36" % f(h / 2), lw, color)
    body += path("M26 9L39 %sL26 %s" % (f(h / 2), f(h - 9)), lw, color)
    return svg(w, h, body)


def icon_arrow_right_disable(w, h):
    body = rect(1, 1, w - 2, h - 2, 8, 1.5, DIM)
    body += path("M10 %sH34" % f(h / 2), 3.5, DIM)
    body += path("M25 11L36 %sL25 %s" % (f(h / 2), f(h - 11)), 3.5, DIM)
    return svg(w, h, body)


def icon_tall_arrow(w, h, up):
    # 54 x 100: a narrow key with a filled arrow
    body = rect(2, 2, w - 4, h - 4, 10, 2)
    cx = w / 2
    if up:
        body += poly([(cx, 22), (cx + 16, 44), (cx + 6, 44), (cx + 6, 78), (cx - 6, 78), (cx - 6, 44), (cx - 16, 44)])
    else:
        body += poly([(cx, 78), (cx + 16, 56), (cx + 6, 56), (cx + 6, 22), (cx - 6, 22), (cx - 6, 56), (cx - 16, 56)])
    return svg(w, h, body)


# ---------------------------------------------------------------- fader knobs

def fader_knob(w, h):
    """Console fader cap: dark ribbed cap with a white index line."""
    k = w / 48.0
    r = 5 * k
    defs = ('<linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#70767E"/><stop offset="0.45" stop-color="#3A3E44"/>'
            '<stop offset="0.55" stop-color="#3A3E44"/><stop offset="1" stop-color="#22252A"/></linearGradient>'
            '<linearGradient id="side" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#FFFFFF" stop-opacity="0.18"/>'
            '<stop offset="0.5" stop-color="#FFFFFF" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#000000" stop-opacity="0.25"/></linearGradient>')
    m = 1.0 * k
    body = rect(m + k, m + 1.5 * k, w - 2 * m - k, h - 2 * m - k, r, None, fill="#000000", extra=' opacity="0.45"')
    body += rect(m, m, w - 2 * m - k, h - 2 * m - 1.5 * k, r, None, fill="url(#cap)")
    body += rect(m, m, w - 2 * m - k, h - 2 * m - 1.5 * k, r, None, fill="url(#side)")
    body += rect(m + 0.5, m + 0.5, w - 2 * m - k - 1, h - 2 * m - 1.5 * k - 1, r, 1, "#8E959E")
    top = m + 4 * k
    bottom = h - m - 6 * k
    mid = (top + bottom) / 2
    n = 5
    for i in range(1, n + 1):
        for sgn in (-1, 1):
            y = mid + sgn * (i * (bottom - top) / 2 / (n + 1))
            body += line(m + 5 * k, y, w - m - 6 * k, y, max(1.0, 1.4 * k), "#1A1C20")
            body += line(m + 5 * k, y + max(1.0, 1.2 * k), w - m - 6 * k, y + max(1.0, 1.2 * k), max(0.8, 1.0 * k), "#7C838C")
    body += rect(m + 2 * k, mid - 1.5 * k, w - 2 * m - 5 * k, 3 * k, 1 * k, None, fill="#FFFFFF")
    return svg(w, h, body, defs)


# ---------------------------------------------------------------- media

def disc_body(w, h):
    c = w / 2
    defs = ('<radialGradient id="vinyl" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0" stop-color="#2A2D33"/><stop offset="0.75" stop-color="#15171B"/>'
            '<stop offset="1" stop-color="#0B0C0E"/></radialGradient>'
            '<radialGradient id="label" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0" stop-color="#3FA0F0"/><stop offset="1" stop-color="#1565C0"/></radialGradient>')
    body = circle(c, c, c - 1, fill="url(#vinyl)")
    body += circle(c, c, c - 1.5, 1, "#3A3E45")
    r = c - 8
    i = 0
    while r > 46:
        body += circle(c, c, r, 0.8 if i % 3 else 1.2, "#2B2F36" if i % 2 else "#1E2126")
        r -= 3.2
        i += 1
    body += circle(c, c, 40, fill="url(#label)")
    body += circle(c, c, 40, 1.2, "#0D47A1")
    # label print: makes the rotation visible
    body += path(arc(c, c, 30, 200, 340), 3, "#FFFFFF")
    body += path(arc(c, c, 24, 215, 325), 2, "#BBDEFB")
    body += rect(c - 18, c + 14, 36, 4, 2, None, fill="#FFFFFF", extra=' opacity="0.8"')
    body += circle(c, c, 5, fill="#0B0C0E")
    return svg(w, h, body, defs)


def disc_mask(w, h):
    # static sheen over the turning record, and the spindle
    c = w / 2
    defs = ('<radialGradient id="sheen" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s">' % (f(c), f(c), f(c))
        + (
            '<stop offset="0.3" stop-color="#FFFFFF" stop-opacity="0"/>'
            '<stop offset="0.75" stop-color="#FFFFFF" stop-opacity="0.16"/>'
            '<stop offset="1" stop-color="#FFFFFF" stop-opacity="0.02"/></radialGradient>'
            '<radialGradient id="pin" cx="0.4" cy="0.4" r="0.6">'
            '<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#8A9099"/></radialGradient>'))

    def wedge(a0, a1):
        r = c - 2
        x0, y0 = c + r * math.cos(math.radians(a0)), c + r * math.sin(math.radians(a0))
        x1, y1 = c + r * math.cos(math.radians(a1)), c + r * math.sin(math.radians(a1))
        return fpath("M%s %sL%s %sA%s %s 0 0 1 %s %sZ" % (f(c), f(c), f(x0), f(y0), f(r), f(r), f(x1), f(y1)),
                     "url(#sheen)")
    body = wedge(-140, -105) + wedge(40, 75)
    body += circle(c, c, c - 1, 1.5, "#FFFFFF", extra=' opacity="0.12"')
    body += circle(c, c, 7, fill="url(#pin)")
    body += circle(c, c, 7, 0.8, "#5A6069")
    return svg(w, h, body, defs)


def disc_tonearm(w, h):
    # pivot at (89, 12); the arm reaches down to the stylus near the bottom left
    defs = ('<radialGradient id="base" cx="0.4" cy="0.35" r="0.7">'
            '<stop offset="0" stop-color="#F2F4F7"/><stop offset="1" stop-color="#7D848E"/></radialGradient>'
            '<linearGradient id="arm" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#DDE1E6"/><stop offset="1" stop-color="#9098A2"/></linearGradient>')
    body = path("M89 12L70 130Q66 152 40 172", 6.5, "#4A5058")
    body += path("M89 12L70 130Q66 152 40 172", 4.5, "url(#arm)")
    # head shell
    body += '<g transform="rotate(38 34 178)">'
    body += rect(24, 168, 22, 26, 3, None, fill="#3A3F46")
    body += rect(24, 168, 22, 26, 3, 1.2, "#C8CDD3")
    body += rect(31, 190, 8, 6, 1, None, fill="#E53935")
    body += '</g>'
    body += circle(89, 12, 11, fill="url(#base)")
    body += circle(89, 12, 11, 1, "#5A6069")
    body += circle(89, 12, 3.5, fill="#3A3F46")
    return svg(w, h, body, defs)


def usb_music(w, h):
    k = w / 32.0
    g = '<g transform="scale(%s)">' % f(k)
    g += rect(9, 2, 14, 8, 1.5, 2)                      # connector
    g += rect(12, 4.5, 2.5, 2.5, 0, None) + rect(17.5, 4.5, 2.5, 2.5, 0, None)
    g += rect(6, 10, 20, 20, 3, None)                   # body, filled
    g += '</g>'
    # note cut out of the body
    note = ('<g transform="scale(%s)">' % f(k) + circle(13.5, 24.5, 2.8, fill="#000000")
            + rect(15.3, 14, 1.8, 10.5, 0, None, fill="#000000")
            + fpath("M15.3 14L21 15.5V18.5L15.3 17Z", "#000000") + '</g>')
    return svg(w, h, '<mask id="m"><rect width="%d" height="%d" fill="#FFFFFF"/>%s</mask>'
               '<g mask="url(#m)">%s</g>' % (w, h, note, g))


def circle_button(w, h, glyph):
    c = w / 2
    body = circle(c, c, c - 4, 4)
    return svg(w, h, body + glyph)


def icon_play(w, h):
    c = w / 2
    return circle_button(w, h, poly([(c - 14, c - 24), (c + 26, c), (c - 14, c + 24)]))


def icon_pause(w, h):
    c = w / 2
    return circle_button(w, h, rect(c - 20, c - 24, 13, 48, 3, None) + rect(c + 7, c - 24, 13, 48, 3, None))


def icon_song(w, h, nxt):
    c = w / 2
    if nxt:
        g = poly([(c - 24, c - 20), (c, c), (c - 24, c + 20)]) + poly([(c - 2, c - 20), (c + 22, c), (c - 2, c + 20)])
        g += rect(c + 22, c - 20, 6, 40, 2, None)
    else:
        g = poly([(c + 24, c - 20), (c, c), (c + 24, c + 20)]) + poly([(c + 2, c - 20), (c - 22, c), (c + 2, c + 20)])
        g += rect(c - 28, c - 20, 6, 40, 2, None)
    return circle_button(w, h, g)


def icon_leave_folder(w, h):
    lw = 3
    body = path("M5 15V43Q5 46 8 46H44Q47 46 47 43V19Q47 16 44 16H25L21 11H8Q5 11 5 14Z", lw)
    body += path("M26 40V25", lw) + path("M19 31L26 24L33 31", lw)
    return svg(w, h, body)


def icon_page_updown(w, h, up):
    lw = 3.4
    if up:
        body = line(12, 9, 40, 9, lw) + path("M26 44V18", lw) + path("M15 29L26 18L37 29", lw)
    else:
        body = line(12, 43, 40, 43, lw) + path("M26 8V34", lw) + path("M15 23L26 34L37 23", lw)
    return svg(w, h, body)


def icon_refresh(w, h):
    c = w / 2
    lw = 3.6
    body = path(arc(c, c, 17, -60, 220), lw)
    tip_a = math.radians(-60)
    tx, ty = c + 17 * math.cos(tip_a), c + 17 * math.sin(tip_a)
    body += poly([(tx - 8, ty - 7), (tx + 7, ty - 6), (tx - 1, ty + 8)])
    return svg(w, h, body)


def icon_repeat(w, h, one):
    lw = 4
    body = path("M14 44V30Q14 20 24 20H56", lw) + poly([(54, 11), (66, 20), (54, 29)])
    body += path("M64 22V36Q64 46 54 46H22", lw) + poly([(24, 37), (12, 46), (24, 55)])
    if one:
        body += path("M35 29L40 26V41", 3.2) + line(35, 41, 45, 41, 3.2)
    return svg(w, h, body)


def big_source(w, h, kind):
    c = w / 2
    defs = ('<radialGradient id="bg" cx="0.5" cy="0.35" r="0.7">'
            '<stop offset="0" stop-color="#3B4350"/><stop offset="1" stop-color="#1B1F26"/></radialGradient>')
    body = circle(c, c, c - 4, fill="url(#bg)") + circle(c, c, c - 4, 3, "#5E6673")
    if kind == "bluetooth":
        defs += ('<linearGradient id="bt" x1="0" y1="0" x2="0" y2="1">'
                 '<stop offset="0" stop-color="#42A5F5"/><stop offset="1" stop-color="#1565C0"/></linearGradient>')
        body += rect(c - 42, c - 62, 84, 124, 42, None, fill="url(#bt)")
        body += path("M%s %sL%s %sL%s %sV%sL%s %sL%s %s" % (
            f(c - 22), f(c - 24), f(c + 22), f(c + 20), f(c), f(c + 44), f(c - 44),
            f(c + 22), f(c - 20), f(c - 22), f(c + 24)), 10, "#FFFFFF")
    elif kind == "coaxial":
        defs += ('<radialGradient id="nut" cx="0.4" cy="0.35" r="0.75">'
                 '<stop offset="0" stop-color="#E6E9ED"/><stop offset="1" stop-color="#7A818B"/></radialGradient>'
                 '<radialGradient id="ring" cx="0.4" cy="0.35" r="0.75">'
                 '<stop offset="0" stop-color="#FFB74D"/><stop offset="1" stop-color="#E65100"/></radialGradient>')
        hexp = [(c + 62 * math.cos(math.radians(30 + 60 * i)), c + 62 * math.sin(math.radians(30 + 60 * i))) for i in range(6)]
        body += poly(hexp, "url(#nut)")
        body += circle(c, c, 44, fill="url(#ring)")
        body += circle(c, c, 30, fill="#C9CED4") + circle(c, c, 30, 2, "#8A919B")
        body += circle(c, c, 17, fill="#1B1F26")
        body += circle(c, c, 7, fill="#F0C419") + circle(c, c, 7, 1.5, "#A07C00")
    else:  # optical
        defs += ('<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">'
                 '<stop offset="0" stop-color="#FF5252"/><stop offset="0.5" stop-color="#D50000" stop-opacity="0.7"/>'
                 '<stop offset="1" stop-color="#D50000" stop-opacity="0"/></radialGradient>')
        body += rect(c - 58, c - 50, 116, 100, 12, None, fill="#0E1014")
        body += rect(c - 58, c - 50, 116, 100, 12, 4, "#8E96A1")
        # TOSLINK D-shaped opening
        body += fpath("M%s %sH%sL%s %sV%sH%sV%sZ" % (
            f(c - 34), f(c - 30), f(c + 18), f(c + 34), f(c - 14), f(c + 30), f(c - 34), f(c - 30)), "#2A2F37")
        body += path("M%s %sH%sL%s %sV%sH%sV%sZ" % (
            f(c - 34), f(c - 30), f(c + 18), f(c + 34), f(c - 14), f(c + 30), f(c - 34), f(c - 30)), 3, "#5E6673")
        body += circle(c, c, 26, fill="url(#glow)")
        body += circle(c, c, 7, fill="#FFCDD2")
    return svg(w, h, body, defs)


def record_small(w, h):
    return svg(w, h, circle(9, 9, 7.5, 1.4) + circle(9, 9, 4.5, fill=RED))


# ---------------------------------------------------------------- setting icons (32 x 32)

def icon_copy(w, h):
    lw = 2.2
    return svg(w, h, rect(11, 4, 17, 20, 3, lw) + path("M8 9H7Q5 9 5 11V26Q5 28 7 28H19Q21 28 21 26V25", lw))


def icon_paste(w, h):
    lw = 2.2
    body = path("M11 6H8Q6 6 6 8V27Q6 29 8 29H24Q26 29 26 27V8Q26 6 24 6H21", lw)
    body += rect(11, 3, 10, 6, 2, lw)
    body += line(11, 16, 21, 16, 2) + line(11, 21, 18, 21, 2)
    return svg(w, h, body)


def icon_group(w, h):
    body = circle(16, 10, 4.5) + fpath("M8 26Q8 17 16 17Q24 17 24 26Z")
    body += circle(6.5, 13, 3.2) + fpath("M1 26Q1 19 6.5 19Q8.5 19 9.5 20Q7 22.5 7 26Z")
    body += circle(25.5, 13, 3.2) + fpath("M31 26Q31 19 25.5 19Q23.5 19 22.5 20Q25 22.5 25 26Z")
    return svg(w, h, body)


def icon_lang(w, h):
    lw = 1.8
    body = circle(16, 16, 12.5, lw)
    body += '<ellipse cx="16" cy="16" rx="5.5" ry="12.5" %s/>' % stroke(lw)
    body += line(3.5, 16, 28.5, 16, lw) + path("M6 9.5H26M6 22.5H26", lw)
    return svg(w, h, body)


def icon_mode(w, h):
    lw = 2
    body = ""
    for x, y in ((8, 20), (16, 10), (24, 16)):
        body += line(x, 4, x, 28, lw)
        body += rect(x - 3.5, y - 2.5, 7, 5, 1.5, None)
    return svg(w, h, body)


def icon_ok(w, h):
    return svg(w, h, circle(24, 24, 20, 3.2) + path("M14 24.5L21 31.5L34 17", 4))


def icon_record(w, h):
    return svg(w, h, circle(16, 16, 12.5, 2.2) + circle(16, 16, 7, fill=RED))


def icon_setting(w, h):
    c, ro, ri = 16, 13, 9.6
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = ro if (i % 4) in (0, 1) else ri
        # rotate a half-step so a tooth is centred at the top
        a -= math.pi / (teeth * 4)
        pts.append((c + r * math.cos(a), c + r * math.sin(a)))
    d = "M" + "L".join("%s %s" % (f(x), f(y)) for x, y in pts) + "Z"
    d += " M%s %sA4.5 4.5 0 1 0 %s %sA4.5 4.5 0 1 0 %s %sZ" % (f(c + 4.5), f(c), f(c - 4.5), f(c), f(c + 4.5), f(c))
    return svg(w, h, '<path d="%s" fill="%s" fill-rule="evenodd"/>' % (d, FG))


def icon_monitor(w, h):
    # headphones
    lw = 2.4
    body = path("M6 20V16Q6 5 16 5Q26 5 26 16V20", lw)
    body += rect(3.5, 17, 7, 11, 2.5, None) + rect(21.5, 17, 7, 11, 2.5, None)
    return svg(w, h, body)


def icon_network(w, h):
    lw = 2
    body = rect(11, 3, 10, 8, 1.5, None)
    body += rect(2, 21, 10, 8, 1.5, None) + rect(20, 21, 10, 8, 1.5, None)
    body += path("M16 11V16M7 21V16H25V21", lw)
    return svg(w, h, body)


def wifi(w, h, connected):
    cx = 16
    cy = h - 3.5
    lw = 3
    body = circle(cx, cy - 0.5, 2.6)
    for r in (8, 15, 22):
        if r + 1.5 > cy:
            r = cy - 2
        body += path(arc(cx, cy, r, -135, -45), lw)
    if not connected:
        body += path("M4 4L28 %s" % f(h - 2), 2.6)
    return svg(w, h, body)


def icon_lock(w, h):
    body = path("M10 14V10Q10 4 16 4Q22 4 22 10V14", 2.6)
    body += rect(6, 14, 20, 15, 3, None)
    key = circle(16, 20, 2.4, fill="#000000") + rect(15, 21, 2, 5, 0.8, None, fill="#000000")
    return svg(w, h, '<mask id="m"><rect width="32" height="32" fill="#FFFFFF"/>%s</mask><g mask="url(#m)">%s</g>' % (key, body))


# ---------------------------------------------------------------- root icons

def icon_back_wide(w, h):
    body = rect(2, 2, w - 4, h - 4, 12, 2.5)
    body += path("M64 32H104", 4) + path("M78 18L64 32L78 46", 4)
    return svg(w, h, body)


def pc_conn(w, h):
    lw = 3
    body = rect(6, 14, 62, 44, 4, lw) + path("M28 72H46M37 58V72", lw)        # computer
    body += path("M37 72V92Q37 100 45 100H62", 2.4)                         # cable
    body += rect(62, 78, 48, 32, 4, lw)                                       # mixer
    for i, y in enumerate((96, 88, 100, 92)):
        x = 70 + i * 10
        body += line(x, 84, x, 104, 1.6) + rect(x - 3, y - 2, 6, 4, 1, None)
    body += path(arc(86, 46, 10, -150, -30), 2.6) + path(arc(86, 46, 18, -150, -30), 2.6) + circle(86, 46, 2.6)
    return svg(w, h, body)


ICONS = [
    ("res/assets/arrow/img_arrow_down.png", 54, 100, lambda w, h: icon_tall_arrow(w, h, False)),
    ("res/assets/arrow/img_arrow_up.png", 54, 100, lambda w, h: icon_tall_arrow(w, h, True)),
    ("res/common/IMG_BACK.PNG", 36, 26, icon_back_small),
    ("res/common/img_fullscreen.png", 40, 40, icon_fullscreen),
    ("res/common/img_offline.png", 58, 40, lambda w, h: link_glyph(w, h, True)),
    ("res/common/img_online.png", 58, 40, lambda w, h: link_glyph(w, h, False)),
    ("res/common/img_slider_normal.png", 48, 64, fader_knob),
    ("res/common/img_slider_small.png", 32, 42, fader_knob),
    ("res/common/IMG_EDIT.PNG", 32, 32, icon_edit),
    ("res/common/img_switch.png", 20, 20, icon_switch),
    ("res/common/img_slider_smallest.png", 20, 26, fader_knob),
    ("res/common/img_phase_negative.png", 24, 24, lambda w, h: icon_phase(w, h, True)),
    ("res/common/img_phase_positive.png", 24, 24, lambda w, h: icon_phase(w, h, False)),
    ("res/common/img_prev_page.png", 32, 32, lambda w, h: icon_page(w, h, "left")),
    ("res/common/img_close.png", 32, 32, icon_close),
    ("res/common/img_next_page.png", 32, 32, lambda w, h: icon_page(w, h, "right")),
    ("res/common/img_arrow_right.png", 48, 42, icon_arrow_right),
    ("res/common/img_arrow_right_disable.png", 48, 42, icon_arrow_right_disable),
    ("res/media/img_disc_body.png", 240, 240, disc_body),
    ("res/media/img_disc_mask.png", 234, 234, disc_mask),
    ("res/media/img_disc_tonearm.png", 102, 200, disc_tonearm),
    ("res/media/img_usb_music.png", 32, 32, usb_music),
    ("res/media/img_usb_music_small.png", 18, 18, usb_music),
    ("res/media/png_icon_leave_folder.png", 52, 52, icon_leave_folder),
    ("res/media/png_icon_next_song.png", 120, 120, lambda w, h: icon_song(w, h, True)),
    ("res/media/png_icon_pagedown.png", 52, 52, lambda w, h: icon_page_updown(w, h, False)),
    ("res/media/png_icon_pageup.png", 52, 52, lambda w, h: icon_page_updown(w, h, True)),
    ("res/media/png_icon_pause.png", 120, 120, icon_pause),
    ("res/media/png_icon_play.png", 120, 120, icon_play),
    ("res/media/png_icon_prev_song.png", 120, 120, lambda w, h: icon_song(w, h, False)),
    ("res/media/png_icon_refresh.png", 52, 52, icon_refresh),
    ("res/media/png_icon_repeat_all.png", 78, 66, lambda w, h: icon_repeat(w, h, False)),
    ("res/media/png_icon_repeat_one.png", 78, 66, lambda w, h: icon_repeat(w, h, True)),
    ("res/media/img_bluetooth.png", 192, 192, lambda w, h: big_source(w, h, "bluetooth")),
    ("res/media/img_record_small.png", 18, 18, record_small),
    ("res/media/img_coaxial.png", 192, 192, lambda w, h: big_source(w, h, "coaxial")),
    ("res/media/img_optical.png", 192, 192, lambda w, h: big_source(w, h, "optical")),
    ("res/png_icon_back.png", 160, 64, icon_back_wide),
    ("res/png_pc_conn.png", 116, 116, pc_conn),
    ("res/setting/png_icon_copy.png", 32, 32, icon_copy),
    ("res/setting/png_icon_group.png", 32, 32, icon_group),
    ("res/setting/png_icon_lang.png", 32, 32, icon_lang),
    ("res/setting/png_icon_mode.png", 32, 32, icon_mode),
    ("res/setting/png_icon_ok.png", 48, 48, icon_ok),
    ("res/setting/png_icon_record.png", 32, 32, icon_record),
    ("res/setting/png_icon_setting.png", 32, 32, icon_setting),
    ("res/setting/png_icon_monitor.png", 32, 32, icon_monitor),
    ("res/setting/png_icon_network.png", 32, 32, icon_network),
    ("res/setting/png_icon_wifi_conn.png", 32, 27, lambda w, h: wifi(w, h, True)),
    ("res/setting/png_icon_wifi_disconn.png", 32, 29, lambda w, h: wifi(w, h, False)),
    ("res/setting/png_icon_lock_scene_key.png", 32, 32, icon_lock),
    ("res/setting/png_icon_paste.png", 32, 32, icon_paste),
]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    svg_only = "--svg-only" in sys.argv
    root = args[0] if args else "resources"
    for rel, w, h, fn in ICONS:
        src = os.path.join(root, "src", os.path.splitext(rel)[0] + ".svg")
        out = os.path.join(root, rel)
        os.makedirs(os.path.dirname(src), exist_ok=True)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(src, "w") as fh:
            fh.write(fn(w, h))
        if not svg_only:
            subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-f", "png", "-o", out, src], check=True)
    print("%d icons" % len(ICONS))


if __name__ == "__main__":
    main()
