#!/usr/bin/env python3
"""Writes the seed corpora: valid records of every version and valid state
blobs of every layout (480, 448, 212 and 156 bytes, and bare records).

Run from this folder: python3 make_seeds.py
"""
import struct
import zlib


def record(version, size, seed):
    b = bytearray(size)
    b[0:4] = b"VNHX"
    struct.pack_into("<IIii", b, 4, version, size, seed % 3, (seed + 1) % 3)
    struct.pack_into("<10d", b, 20, 7.5 + seed, 0.48, 22.0 + seed, 3.2, 5800.0 - 100 * seed, 0.2, 0.1 * (seed % 10),
                     0.15, 110.0, 0.38)
    struct.pack_into("<BBB", b, 100, 1, seed % 2, (seed // 2) % 2)
    struct.pack_into("<4d", b, 108, 0.68, 0.34, 0.32, 0.71)
    if size >= 196:
        struct.pack_into("<3di", b, 140, 14.0, 240.0, -0.2, seed % 6)
        struct.pack_into("<di", b, 168, 0.45, seed % 5)
        struct.pack_into("<di", b, 180, 0.3, (seed + 2) % 6)
    if size >= 216:
        struct.pack_into("<di", b, 192, 20.0, seed % 9)
        struct.pack_into("<d", b, 204, 1.2)
    if size >= 232:
        struct.pack_into("<dd", b, 212, -0.1, 1.5)
    struct.pack_into("<I", b, size - 4, zlib.crc32(bytes(b[: size - 4])))
    return bytes(b)


V6 = (0x00060000, 232)
V5 = (0x00050000, 216)
V4 = (0x00040000, 196)
OLD = (0x00010000, 144)


def layout_a(seed):
    b = bytearray(480)
    b[0:232] = record(*V6, seed)
    struct.pack_into("<BBBBif", b, 232, seed % 2, 1, seed % 2, 0, seed * 7 % 72, 1.25)
    b[244:476] = record(*V6, seed + 3)
    struct.pack_into("<I", b, 476, zlib.crc32(bytes(b[:476])))
    return bytes(b)


def layout_b(seed):
    b = bytearray(448)
    b[0:216] = record(*V5, seed)
    struct.pack_into("<BBBBif", b, 216, 1, seed % 2, 1, 0, 40, 0.9)
    b[228:444] = record(*V5, seed + 5)
    struct.pack_into("<I", b, 444, zlib.crc32(bytes(b[:444])))
    return bytes(b)


def layout_c(seed):
    b = bytearray(212)
    b[0:196] = record(*V4, seed)
    struct.pack_into("<B", b, 196, 1)
    struct.pack_into("<if", b, 200, 12, 1.5)
    struct.pack_into("<I", b, 208, zlib.crc32(bytes(b[:208])))
    return bytes(b)


def layout_d(seed):
    b = bytearray(156)
    b[0:144] = record(*OLD, seed)
    struct.pack_into("<B", b, 144, 0)
    struct.pack_into("<i", b, 148, 70)
    struct.pack_into("<I", b, 152, zlib.crc32(bytes(b[:152])))
    return bytes(b)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    for name, data in [("record_v6", record(*V6, 1)), ("record_v5", record(*V5, 2)),
                       ("record_v4", record(*V4, 3)), ("record_oldest", record(*OLD, 4))]:
        write("param_record/" + name, data)
        write("load_state/bare_" + name, data)
    write("load_state/layout_a", layout_a(1))
    write("load_state/layout_a_slot_b", layout_a(2))
    write("load_state/layout_b", layout_b(1))
    write("load_state/layout_c", layout_c(1))
    write("load_state/layout_d", layout_d(1))
