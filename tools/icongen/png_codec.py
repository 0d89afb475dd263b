"""8-bit RGBA PNG: a plain encoder, and a decoder for exactly what the encoder writes (used to check outputs)."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode(width, height, rgba):
    if len(rgba) != width * height * 4:
        raise ValueError("pixel data does not match the size")
    stride = width * 4
    # Filter type 0 on every row: flat artwork compresses well without prediction.
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 9))
            + _chunk(b"IEND", b""))


def decode(data):
    """(width, height, rgba) of an 8-bit RGBA, non-interlaced PNG with unfiltered rows; ValueError otherwise."""
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG")
    pos, header, idat = len(SIGNATURE), None, b""
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None or header[2:] != (8, 6, 0, 0, 0):
        raise ValueError("not 8-bit RGBA")
    width, height = header[:2]
    raw, stride = zlib.decompress(idat), width * 4 + 1
    if len(raw) != height * stride or any(raw[y * stride] != 0 for y in range(height)):
        raise ValueError("unexpected row layout")
    return width, height, b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(height))
