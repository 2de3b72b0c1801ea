#!/usr/bin/env python3
"""Draws the frames of the busy indicator and of the on/off switch, drawn for Zelvo.

    python3 resources/anim/make_frames.py

writes INDICATOR0.png .. INDICATORB.png (16 x 16: twelve spokes, the bright one turning clockwise
by one spoke per frame) and SWITCH00.png .. SWITCH19.png (88 x 19: picture 0 is the switch on,
its knob at the right and the track coloured; picture 19 is off, the knob at the left and the
track grey; the pictures between move the knob in equal steps, the control's delays ease it).

The shapes are described by signed distances and anti-aliased by the distance at each pixel
centre, so the output is the same on every machine. Only the standard library is used.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) floats 0..1, straight alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes(max(0, min(255, round(v * 255))) for v in (r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def coverage(distance, softness=1.0):
    """Share of a pixel covered by a shape whose edge is `distance` away from its centre."""
    return max(0.0, min(1.0, 0.5 - distance / softness))


def rounded_rect(px, py, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def capsule(px, py, x1, y1, x2, y2, radius):
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - x1 - t * dx, py - y1 - t * dy) - radius


def ring(px, py, cx, cy, radius, half_width):
    return abs(math.hypot(px - cx, py - cy) - radius) - half_width


def over(dst, colour, alpha):
    """Lays colour with alpha over dst (straight alpha both)."""
    r, g, b = colour
    dr, dg, db, da = dst
    out_a = alpha + da * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * da * (1 - alpha)) / out_a
    return (mix(r, dr), mix(g, dg), mix(b, db), out_a)


def render(width, height, layers):
    """layers: functions (px, py) -> (colour, alpha) or None, painted in order."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            pixel = (0.0, 0.0, 0.0, 0.0)
            for layer in layers:
                hit = layer(x + 0.5, y + 0.5)
                if hit and hit[1] > 0:
                    pixel = over(pixel, hit[0], hit[1])
            row.append(pixel)
        rows.append(row)
    return rows


def rgb(value):
    return ((value >> 16 & 255) / 255, (value >> 8 & 255) / 255, (value & 255) / 255)


def lerp(a, b, t):
    return a + (b - a) * t


def lerp_colour(a, b, t):
    return tuple(lerp(x, y, t) for x, y in zip(rgb(a), rgb(b)))


# The busy indicator: twelve spokes around the centre; the head spoke is opaque and the ones
# behind it fade, so that stepping the frames turns the sign.
def indicator_frame(head):
    spoke_colour = rgb(0x4A5360)

    def spoke(k):
        angle = math.radians(k * 30)
        sx, sy = math.sin(angle), -math.cos(angle)
        behind = (head - k) % 12
        alpha = 1.0 - behind * 0.08

        def layer(px, py):
            d = capsule(px, py, 8 + 3.4 * sx, 8 + 3.4 * sy, 8 + 6.4 * sx, 8 + 6.4 * sy, 0.85)
            return spoke_colour, coverage(d) * alpha

        return layer

    return render(16, 16, [spoke(k) for k in range(12)])


# The switch: a rounded track with the power signs "I" (on) and "O" (off) and a knob that
# covers the sign of the other state.
def switch_frame(index):
    t = index / 19  # 0 on, 1 off
    track = lerp_colour(0x2F7FD3, 0xD6D9DE, t)
    track_edge = lerp_colour(0x1D5FA6, 0x9AA0A8, t)
    knob_left = lerp(44.0, 2.0, t)
    knob_right = knob_left + 42.0

    def track_edge_layer(px, py):
        return track_edge, coverage(rounded_rect(px, py, 0, 0, 88, 19, 9.5))

    def track_layer(px, py):
        return track, coverage(rounded_rect(px, py, 1, 1, 87, 18, 8.5))

    def on_sign(px, py):
        return rgb(0xFFFFFF), coverage(capsule(px, py, 22, 5.5, 22, 13.5, 1.1)) * (1 - t)

    def off_sign(px, py):
        return rgb(0x7C838D), coverage(ring(px, py, 66, 9.5, 3.6, 0.8)) * t

    def knob_shadow(px, py):
        d = rounded_rect(px, py, knob_left, 2.6, knob_right, 17.6, 7.5)
        return (0.0, 0.0, 0.0), coverage(d, 2.0) * 0.28

    def knob_edge(px, py):
        return rgb(0x8E949C), coverage(rounded_rect(px, py, knob_left, 2, knob_right, 17, 7.5))

    def knob(px, py):
        shade = lerp_colour(0xFFFFFF, 0xE4E7EB, (py - 3) / 13)
        d = rounded_rect(px, py, knob_left + 1, 3, knob_right - 1, 16, 6.5)
        return shade, coverage(d)

    def grip(px, py):
        middle = (knob_left + knob_right) / 2
        d = min(capsule(px, py, middle + dx, 6.5, middle + dx, 12.5, 0.55) for dx in (-4, 0, 4))
        return rgb(0xB4BAC2), coverage(d)

    layers = [track_edge_layer, track_layer, on_sign, off_sign, knob_shadow, knob_edge, knob, grip]
    return render(88, 19, layers)


def main():
    # The build passes the folder to write into; by hand the frames go beside the script.
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    for i in range(12):
        write_png(os.path.join(out, "INDICATOR%s.png" % "0123456789AB"[i]), 16, 16,
                  indicator_frame(i))
    for i in range(20):
        write_png(os.path.join(out, "SWITCH%02d.png" % i), 88, 19, switch_frame(i))


if __name__ == "__main__":
    main()
