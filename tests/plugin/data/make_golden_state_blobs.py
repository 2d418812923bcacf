#!/usr/bin/env python3
"""Writes the golden host-state blobs of factory presets 1 and 42 (indices 0 and 41).

Independent of the C++ code: the records are typed in from the factory table,
the layout is packed field by field with struct and the checksum is zlib's
CRC-32. The blob is what a freshly created instance saves right after loading
the preset: bypass off, no mix lock, slot A active, scale 1.0, default pickups,
and slot B still holding preset index 0 (the slots are seeded at creation).

Percent parameters are stored as percent and handed back as percent x 0.01,
so those fields are written through the same two multiplications.

Run from this folder: python3 make_golden_state_blobs.py
"""
import struct
import zlib

FIELDS = ("topo circ drive iron tens decay cutoff reso morph fb lowcut mix ag zl "
          "envA envR envD envT lfoHz lfoS lfoD lfoT preMs sync width frz tilt trim").split()
PERCENT = {"fb", "mix", "envD", "lfoD", "width", "tilt"}

PRESET_0 = [2, 0, 7.5, 0.48, 22, 3.2, 5800, 0.2, 0, 0.15, 110, 0.38, 1, 0, 14, 240, 0, 0,
            0.45, 0, 0, 0, 0, 0, 1, 0, 0, 0]
PRESET_41 = [2, 0, 10, 0.5, 98, 9.2, 6200, 0.42, 0.1, 0.72, 75, 0.68, 1, 0, 80, 1100, 0.18, 2,
             0.14, 0, 0.18, 3, 0, 0, 1, 0, 0, 0]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


PICKUPS = [f32(0.68), f32(0.34), f32(0.32), f32(0.71)]


def record_bytes(values):
    r = dict(zip(FIELDS, values))
    for k in PERCENT:
        r[k] = float(r[k]) * 100.0 * 0.01
    b = bytearray(232)
    b[0:4] = b"VNHX"
    struct.pack_into("<IIii", b, 4, 0x00060000, 232, r["topo"], r["circ"])
    struct.pack_into("<10d", b, 20, r["drive"], r["iron"], r["tens"], r["decay"], r["cutoff"],
                     r["reso"], r["morph"], r["fb"], r["lowcut"], r["mix"])
    struct.pack_into("<BBB", b, 100, r["ag"], r["zl"], r["frz"])
    struct.pack_into("<4d", b, 108, *PICKUPS)
    struct.pack_into("<3di", b, 140, r["envA"], r["envR"], r["envD"], r["envT"])
    struct.pack_into("<di", b, 168, r["lfoHz"], r["lfoS"])
    struct.pack_into("<di", b, 180, r["lfoD"], r["lfoT"])
    struct.pack_into("<di", b, 192, r["preMs"], r["sync"])
    struct.pack_into("<3d", b, 204, r["width"], r["tilt"], r["trim"])
    struct.pack_into("<I", b, 228, zlib.crc32(bytes(b[:228])))
    return bytes(b)


def state_blob(active_values, preset_index):
    b = bytearray(480)
    b[0:232] = record_bytes(active_values)
    b[232] = 0  # bypass
    b[233] = 0  # mix lock
    b[234] = 0  # slot B active
    struct.pack_into("<if", b, 236, preset_index, 1.0)
    b[244:476] = record_bytes(PRESET_0)  # inactive slot B
    struct.pack_into("<I", b, 476, zlib.crc32(bytes(b[:476])))
    return bytes(b)


if __name__ == "__main__":
    with open("factory_preset_00.state", "wb") as f:
        f.write(state_blob(PRESET_0, 0))
    with open("factory_preset_41.state", "wb") as f:
        f.write(state_blob(PRESET_41, 41))
