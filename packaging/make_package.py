#!/usr/bin/env python3
"""Writes the Windows package of Quillmark: one zip that holds a folder
NAME/ with the given files and SHA256SUMS, the SHA-256 of each of them.

    make_package.py --out ZIP --name NAME [--source DIR] FILE...

The zip is the same bytes for the same files, wherever and whenever it is
made: its entries come in the order given, each with the same time (the
time of the commit the files were built from, SOURCE_DATE_EPOCH when set,
or 1980-01-01 outside a git checkout), the same attributes and the same
compression. Text files (.txt) get a byte-order mark and CRLF line ends,
so that Notepad on any Windows shows their Chinese; the other files are
stored as they are.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a zip holds


def build_time(source):
    """Seconds since 1970 that every entry carries."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return max(int(os.environ["SOURCE_DATE_EPOCH"]), ZIP_EPOCH)
    if source:
        try:
            out = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                 capture_output=True, text=True, check=True).stdout.strip()
            return max(int(out), ZIP_EPOCH)
        except (OSError, subprocess.CalledProcessError, ValueError):
            pass
    return ZIP_EPOCH


def windows_text(data):
    """UTF-8 text `data` with a byte-order mark and CRLF line ends."""
    text = data.decode("utf-8")
    if text.startswith("\ufeff"):
        text = text[1:]
    return ("\ufeff" + text.replace("\r\n", "\n").replace("\n", "\r\n")).encode("utf-8")


def package_bytes(path):
    """The bytes of `path` as the package holds them."""
    with open(path, "rb") as f:
        data = f.read()
    return windows_text(data) if path.endswith(".txt") else data


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(stamp)[:6])
    info.create_system = 3  # attributes in Unix form
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= 0x10  # the DOS directory flag
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--source")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    stamp = build_time(args.source)
    contents = [(os.path.basename(f), package_bytes(f)) for f in args.files]
    names = [name for name, _ in contents]
    if len(set(names)) != len(names) or "SHA256SUMS" in names:
        sys.exit("make_package.py: two files of one name: " + " ".join(names))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()} *{name}\n" for name, data in contents)
    contents.append(("SHA256SUMS", sums.encode("ascii")))

    folder = args.name + "/"
    temporary = args.out + ".part"
    with zipfile.ZipFile(temporary, "w") as z:
        z.writestr(entry(folder, stamp, 0o40755), b"")
        for name, data in contents:
            executable = name.lower().endswith((".exe", ".dll"))
            z.writestr(entry(folder + name, stamp, 0o100755 if executable else 0o100644), data,
                       compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main()
