#!/usr/bin/env python3
"""Writes a binary property list of DEPTH arrays nested one in another (an
empty array innermost), far deeper than the readers accept:

    python3 fuzz/deep_binary_plist.py DEPTH PATH

The seeds hold one of depth 2,000 (fuzz/seeds/plist, fuzz/seeds/favorites).
"""
import struct
import sys


def size_for(n):
    return 1 if n < 1 << 8 else 2 if n < 1 << 16 else 4


def deep_plist(depth):
    count = depth + 1
    ref_size = size_for(count)
    ref_format = {1: ">B", 2: ">H", 4: ">I"}[ref_size]
    body = b""
    offsets = []
    for index in range(depth):
        offsets.append(8 + len(body))
        body += b"\xa1" + struct.pack(ref_format, index + 1)
    offsets.append(8 + len(body))
    body += b"\xa0"
    table_offset = 8 + len(body)
    offset_size = size_for(table_offset)
    offset_format = {1: ">B", 2: ">H", 4: ">I"}[offset_size]
    table = b"".join(struct.pack(offset_format, o) for o in offsets)
    trailer = b"\0" * 6 + struct.pack(">BBQQQ", offset_size, ref_size, count, 0, table_offset)
    return b"bplist00" + body + table + trailer


def main():
    depth, path = int(sys.argv[1]), sys.argv[2]
    with open(path, "wb") as f:
        f.write(deep_plist(depth))


if __name__ == "__main__":
    main()
