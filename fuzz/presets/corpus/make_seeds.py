#!/usr/bin/env python3
"""Writes the seed corpora: user preset files (valid, damaged, padded, older
record versions) and clipboard texts (plain, with chatter, lower-case digits,
no name).

Run from this folder: python3 make_seeds.py
"""
import struct
import zlib


def record(version, size, seed):
    b = bytearray(size)
    b[0:4] = b"VNHX"
    struct.pack_into("<IIii", b, 4, version, size, seed % 3, (seed + 1) % 3)
    struct.pack_into("<10d", b, 20, 9.0 + seed, 0.55, 18.0, 2.8 + seed, 3600.0, 0.35, 0.0, 0.25, 85.0, 0.45)
    struct.pack_into("<BBB", b, 100, 1, seed % 2, 0)
    struct.pack_into("<4d", b, 108, 0.68, 0.34, 0.32, 0.71)
    if size >= 196:
        struct.pack_into("<3di", b, 140, 12.0, 220.0, 0.1, seed % 6)
        struct.pack_into("<di", b, 168, 0.65, seed % 5)
        struct.pack_into("<di", b, 180, -0.2, 1)
    if size >= 216:
        struct.pack_into("<di", b, 192, 15.0, seed % 9)
        struct.pack_into("<d", b, 204, 1.1)
    if size >= 232:
        struct.pack_into("<dd", b, 212, 0.2, -1.5)
    struct.pack_into("<I", b, size - 4, zlib.crc32(bytes(b[: size - 4])))
    return bytes(b)


def preset_file(name, category, rec):
    b = bytearray(436)
    b[0:8] = b"OWKP\x01\x00\x01\x00"
    b[8:8 + len(name)] = name
    b[104:104 + len(category)] = category
    b[200:200 + len(rec)] = rec
    struct.pack_into("<I", b, 432, zlib.crc32(bytes(b[:432])))
    return bytes(b)


def clipboard(name, rec, lower=False):
    digits = rec.hex() if lower else rec.hex().upper()
    text = '<OrrinwakePreset v="1.0" '
    if name is not None:
        text += 'name="' + name + '" '
    return (text + 'data="' + digits + '"/>').encode()


def write(folder, name, data):
    with open(folder + "/" + name, "wb") as f:
        f.write(data)


V6 = record(0x00060000, 232, 1)
V5 = record(0x00050000, 216, 2)
V4 = record(0x00040000, 196, 3)

files = "user_preset_file"
write(files, "valid", preset_file(b"Lead Vox: Big/Wide", b"Vocals | airy lead", V6))
write(files, "default_category", preset_file(b"x" * 95, b"User Custom", record(0x00060000, 232, 4)))
write(files, "older_record_v5", preset_file(b"Old Five", b"Drums", V5))
write(files, "older_record_v4", preset_file(b"Old Four", b"Synths|", V4))
damaged = bytearray(preset_file(b"Damaged", b"Mix Bus", V6))
damaged[300] ^= 0x40
write(files, "damaged_crc", bytes(damaged))
write(files, "padded", preset_file(b"Padded", b"", V6) + b"\xab" * 64)

texts = "clipboard_text"
write(texts, "plain", clipboard("01. 1957 Broadcast Vocal Steel Plate", V6))
write(texts, "chatter", b"try this:\n  " + clipboard("Night Hall", record(0x00060000, 232, 5)) + b"  \ncheers")
write(texts, "lower_case", clipboard("low", V6, lower=True))
write(texts, "no_name", clipboard(None, V6))
write(texts, "older_record", clipboard("v5", V5 + b"\x00" * 16))
