#!/usr/bin/env python3
"""Prints the version information of a Windows program, read from the raw
version resource (VS_VERSIONINFO) that `wrestool -x --type=16` extracts.

Usage: read_version_info.py VERSION.res
Prints "FILEVERSION a.b.c.d", "PRODUCTVERSION a.b.c.d", "FILETYPE n", one
"TRANSLATION llll cccc" per language, and one "STRING table name=value" per
text of the string tables, in their order, with the table's language and
code page (as "040904b0"). Exits 1 on a resource that does not
hold together (lengths past the end, a missing fixed-information block).
"""

import struct
import sys


def fail(message):
    sys.exit(f"read_version_info: {message}")


def node(data, offset):
    """One block: (key, value bytes, whether the value is text, children, end)."""
    if offset + 6 > len(data):
        fail(f"a block header at {offset} runs past the end")
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        fail(f"the block at {offset} claims {length} bytes")
    position = offset + 6
    key_end = position
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            fail(f"the key at {offset} has no end")
    key = data[position:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    # A text value counts its length in UTF-16 units, a binary one in bytes.
    size = value_length * 2 if kind == 1 else value_length
    value = data[position : position + size]
    position = (position + size + 3) & ~3
    children = []
    while position < end:
        child = node(data, position)
        children.append(child)
        position = (child[4] + 3) & ~3
    return key, value, kind == 1, children, end


def main():
    if len(sys.argv) != 2:
        fail("usage: read_version_info.py VERSION.res")
    with open(sys.argv[1], "rb") as resource:
        data = resource.read()
    key, fixed, _, children, _ = node(data, 0)
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        fail(f"no VS_VERSION_INFO with its fixed information (key {key!r}, {len(fixed)} bytes)")
    fields = struct.unpack("<13I", fixed)
    if fields[0] != 0xFEEF04BD:
        fail("the fixed information has the wrong signature")

    def four(high, low):
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    print("FILEVERSION", four(fields[2], fields[3]))
    print("PRODUCTVERSION", four(fields[4], fields[5]))
    print("FILETYPE", fields[9])
    for name, _, _, tables, _ in children:
        if name == "StringFileInfo":
            for table, _, _, strings, _ in tables:
                for text_key, text, _, _, _ in strings:
                    value = text.decode("utf-16-le").rstrip(chr(0))
                    print(f"STRING {table.lower()} {text_key}={value}")
        elif name == "VarFileInfo":
            for _, translations, _, _, _ in tables:
                for i in range(0, len(translations) - 3, 4):
                    language, codepage = struct.unpack_from("<HH", translations, i)
                    print(f"TRANSLATION {language:04x} {codepage:04x}")


if __name__ == "__main__":
    main()
