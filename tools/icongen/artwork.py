"""The friendly face: geometry per icon size and a renderer to straight (not premultiplied) RGBA."""

import functools
import math
from dataclasses import dataclass


@dataclass(frozen=True)
class Geometry:
    tile_radius: float
    face: tuple  # (x0, y0, x1, y1) in pixels, edges between pixels
    face_radius: float
    eye_half_width: float
    eye_centres: tuple  # x of the left and right eye axis
    eye_rows: tuple  # (y0, y1): top and bottom edge of each eye


# Sizes up to 64 are drawn on whole pixels so the small icons stay crisp; larger ones scale the 64 design.
_HINTED = {
    16: Geometry(3.5, (2, 2, 14, 14), 3.0, 0.5, (6.5, 9.5), (6, 8)),
    24: Geometry(5.25, (3, 2, 21, 22), 4.0, 0.5, (9.5, 14.5), (10, 13)),
    32: Geometry(7.0, (4, 3, 28, 29), 5.5, 0.5, (12.5, 19.5), (14, 17)),
    48: Geometry(10.5, (6, 5, 42, 43), 8.0, 1.5, (18.5, 29.5), (19, 26)),
    64: Geometry(14.0, (8, 7, 56, 57), 11.0, 2.0, (25.0, 39.0), (26, 35)),
}


def geometry(size):
    if size in _HINTED:
        return _HINTED[size]
    if size % 64 != 0:
        raise ValueError(f"no face geometry for {size} pixels")
    k = size // 64
    g = _HINTED[64]
    return Geometry(
        g.tile_radius * k,
        tuple(v * k for v in g.face),
        g.face_radius * k,
        g.eye_half_width * k,
        tuple(v * k for v in g.eye_centres),
        tuple(v * k for v in g.eye_rows),
    )


@dataclass(frozen=True)
class Palette:
    tile: object  # a colour, or a (top-left, bottom-right) gradient
    face: object
    eyes: object


LIGHT = ((0xF7, 0xF7, 0xF9), (0xE0, 0xE4, 0xEC))
BLACK = (0x00, 0x00, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)

# Black tile, light face, black eyes: the window and tray icons and the desktop entry icon.
NORMAL = Palette(tile=BLACK, face=LIGHT, eyes=BLACK)
# Light frame, dark face, white eyes: the executable's icon.
SWAPPED = Palette(tile=LIGHT, face=BLACK, eyes=WHITE)


def _rounded_box_distance(px, py, box, radius):
    x0, y0, x1, y1 = box
    qx = abs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius)
    qy = abs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def _capsule_distance(px, py, cx, y0, y1, half_width):
    # A vertical pill: a segment on the axis, widened by half_width, ends rounded.
    top, bottom = y0 + half_width, y1 - half_width
    ny = min(max(py, top), bottom)
    return math.hypot(px - cx, py - ny) - half_width


def _coverage(distance):
    # Signed distance at the pixel centre to an area share: one pixel of anti-aliasing across the edge.
    return min(max(0.5 - distance, 0.0), 1.0)


def _paint(fill, px, py, box):
    if isinstance(fill[0], int):
        return fill
    start, end = fill
    x0, y0, x1, y1 = box
    t = ((px - x0) + (py - y0)) / ((x1 - x0) + (y1 - y0))
    t = min(max(t, 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(start, end))


def _mix(under, over, amount):
    return tuple(u + (o - u) * amount for u, o in zip(under, over))


@functools.lru_cache(maxsize=None)
def render(size, palette=NORMAL):
    """size x size RGBA bytes, rows top to bottom; fully transparent pixels are written as 0, 0, 0, 0."""
    g = geometry(size)
    tile_box = (0, 0, size, size)
    out = bytearray(size * size * 4)
    for y in range(size):
        py = y + 0.5
        for x in range(size):
            px = x + 0.5
            alpha = _coverage(_rounded_box_distance(px, py, tile_box, g.tile_radius))
            if alpha <= 0.0:
                continue
            colour = _paint(palette.tile, px, py, tile_box)
            face = _coverage(_rounded_box_distance(px, py, g.face, g.face_radius))
            if face > 0.0:
                colour = _mix(colour, _paint(palette.face, px, py, g.face), face)
            eye = max(_coverage(_capsule_distance(px, py, cx, *g.eye_rows, g.eye_half_width)) for cx in g.eye_centres)
            if eye > 0.0:
                colour = _mix(colour, _paint(palette.eyes, px, py, g.face), eye)
            i = (y * size + x) * 4
            out[i:i + 4] = bytes([*(round(c) for c in colour), round(alpha * 255)])
    return bytes(out)
