#!/usr/bin/env python3
"""Makes a Windows icon file (.ico) from a grid of pixels in a text file.

Usage: make_icon.py GRID.txt OUTPUT.ico

The text file holds comment lines (starting with "#"), then a line
"palette" and one line per colour ("CHAR RRGGBB" or "CHAR transparent"),
then a line "grid" and the square grid, one character a pixel, top row
first. The icon holds the grid scaled up (each pixel a square) to 16, 32
and 48 pixels as 32-bit bitmaps with their transparency mask, and to 256
pixels as a PNG image, as Windows expects of an application icon. The
output depends on nothing but the grid, so two builds make the same bytes.
"""

import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)


def read_grid(path):
    palette = {}
    rows = []
    part = None
    with open(path, encoding="ascii") as text:
        for number, line in enumerate(text, 1):
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            if line in ("palette", "grid"):
                part = line
                continue
            if part == "palette":
                fields = line.split()
                if len(fields) != 2 or len(fields[0]) != 1:
                    sys.exit(f"{path}:{number}: a palette line is CHAR COLOUR")
                char, colour = fields
                if colour == "transparent":
                    palette[char] = (0, 0, 0, 0)
                elif len(colour) == 6:
                    palette[char] = tuple(int(colour[i : i + 2], 16) for i in (0, 2, 4)) + (255,)
                else:
                    sys.exit(f"{path}:{number}: colour {colour!r} is neither RRGGBB nor transparent")
            elif part == "grid":
                unknown = set(line) - set(palette)
                if unknown:
                    sys.exit(f"{path}:{number}: no colour for {''.join(sorted(unknown))!r}")
                rows.append([palette[char] for char in line])
            else:
                sys.exit(f"{path}:{number}: text before the palette")
    if not rows or any(len(row) != len(rows) for row in rows):
        sys.exit(f"{path}: the grid is not square")
    for size in SIZES:
        if size % len(rows):
            sys.exit(f"{path}: a grid of {len(rows)} does not scale to {size} pixels")
    return rows


def scaled(rows, size):
    """The grid as size x size pixels (red, green, blue, alpha), top row first."""
    step = size // len(rows)
    return [[rows[y // step][x // step] for x in range(size)] for y in range(size)]


def bitmap(pixels):
    """A 32-bit device-independent bitmap as an icon holds it: the header
    (whose height counts the colour rows and the mask rows), the colours
    bottom row first in blue, green, red, alpha order, then the AND mask,
    one bit a pixel, set where the pixel is transparent, rows padded to
    32 bits."""
    size = len(pixels)
    colours = b"".join(
        bytes((blue, green, red, alpha)) for row in reversed(pixels) for red, green, blue, alpha in row
    )
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, (_, _, _, alpha) in enumerate(row):
            if alpha == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + colours + bytes(mask)


def png(pixels):
    """A PNG image, 8-bit red, green, blue and alpha, rows unfiltered."""
    size = len(pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def icon(rows):
    images = [png(scaled(rows, size)) if size == 256 else bitmap(scaled(rows, size)) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        # A width and height of 0 stand for 256.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py GRID.txt OUTPUT.ico")
    data = icon(read_grid(sys.argv[1]))
    with open(sys.argv[2], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
