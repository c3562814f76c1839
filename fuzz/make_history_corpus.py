#!/usr/bin/env python3
"""Writes the seed corpus of history_fuzz: small HisBoard.dat files, valid
and broken, into fuzz/corpus/history/. Run it again after changing it; the
files it writes are committed."""

import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "history")


def header(sectors, members, magic=b"6230", reserved=b"\x00" * 16):
    return magic + struct.pack("<ii", sectors, members) + reserved


def sector(seed):
    return bytes((seed + i) & 0xFF for i in range(68))


def member(number, code, first, last):
    assert len(code) <= 12
    return struct.pack("<I12sII", number, code, first, last)


ROWS = [
    member(1, b"600000", 20100104, 20121231),
    member(1, b"000001", 20090105, 20121231),
    member(0, b"000002", 20000101, 20991231),
    member(471, b"ABCDEFGHIJKL", 20100101, 0xFFFFFFFF),
    member(471, b"sh600000", 20100601, 20111231),
    member(471, b"SH600000", 20100101, 20101231),
    member(0xFFFFFFFF, b"300750", 20180611, 20991231),
    member(0x80000000, b"601318", 1, 0x90000000),
]

FILES = {
    "good.dat": header(2, len(ROWS), reserved=b"BK0471\x00\x00" + b"\x00" * 8)
    + sector(10) + sector(20) + b"".join(ROWS),
    "gbk_codes.dat": header(0, 2, reserved="板块0012".encode("gbk") + b"\x00" * 8)
    + member(12, "中国平安".encode("gbk"), 20100101, 20201231)
    + member(12, b"\xb0\x5c\xb0", 20100101, 20201231),
    "magic_only.dat": b"6230",
    "short_header.dat": b"6230" + struct.pack("<ii", 0, 1),
    "members_only_with_tail.dat": header(0, 3) + b"".join(ROWS[:3]) + b"tail",
    "sectors_only.dat": header(3, 0) + sector(1) + sector(2) + sector(3),
    "negative_counts.dat": header(-1, -5) + b"".join(ROWS[:2]),
    "short_members.dat": header(0, 10) + ROWS[0] * 9,
    "short_sectors.dat": header(3, 1) + sector(1) + sector(2),
    "wrapping_members.dat": header(1, (1 << 29) + 2) + sector(5) + b"".join(ROWS[:2]),
    "reversed_magic.dat": header(0, 1, magic=b"0326") + ROWS[0],
}

os.makedirs(OUT, exist_ok=True)
for name, data in FILES.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"wrote {len(FILES)} files to {OUT}")
