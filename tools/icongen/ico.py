"""Icon container with PNG-compressed 32-bit images (each entry points at a whole PNG file)."""

import struct


def build(images):
    """images: [(size, png bytes)] in the order they should be listed."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, png in images:
        # A size of 256 does not fit the byte fields and is written as 0.
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        blobs += png
        offset += len(png)
    return header + entries + blobs


def entries(data):
    """[(width, height, bit count, PNG bytes)] listed in an icon file's directory."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    out = []
    for n in range(count):
        w, h, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * n)
        out.append((w or 256, h or 256, bits, data[offset:offset + length]))
    return out
