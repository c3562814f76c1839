#!/usr/bin/env python3
"""Checks what makes the Windows package the same bytes in every build of
one commit, and what it must hold:

    check_package.py ZIP VERSION SOURCE_DIR BUILD_DIR

- the entries: the folder Quillmark-VERSION-win32/ with the DLL, qmhost.exe,
  the quick start, the licence, the notices and SHA256SUMS, in that order;
  beside the zip, Quillmark-VERSION-win32-symbols.zip with the folder
  Quillmark-VERSION-win32-symbols/ holding NAME.debug of each program and
  SHA256SUMS; in both, one time for every entry (the commit's) and fixed
  attributes, and SHA256SUMS matches the files;
- the programs carry no debug sections and no symbol table, but a
  .gnu_debuglink that names their NAME.debug of the symbols zip and its
  CRC, and NAME.debug holds the debug information and the symbols;
- the PE files carry no link time (file header, export and resource
  directories) and no path of the checkout or the build tree, nor does any
  other file;
- the licence and the notices are those of the source tree, and the
  notices cover every library the linker took from outside the build (its
  maps, BUILD_DIR/NAME.map);
- the quick start names the version and what a user needs;
- making both zips again from their own files, elsewhere, gives the same
  bytes.
"""

import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
from make_package import windows_text  # noqa: E402

PROGRAMS = ["Quillmark.dll", "qmhost.exe"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


class PeImage:
    """The headers of a PE32 image: its sections by name (long names read
    from the string table) and its symbol count."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        count, self.link_time, symbols_at, self.symbol_count, optional_size = \
            struct.unpack_from("<HIIIH", data, pe + 6)
        self.optional = pe + 24
        if struct.unpack_from("<H", data, self.optional)[0] != 0x10B:
            raise ValueError("not a PE32 image")
        strings = symbols_at + 18 * self.symbol_count
        self.sections = []
        for i in range(count):
            s = self.optional + optional_size + 40 * i
            name = data[s:s + 8].rstrip(b"\0").decode("ascii")
            if name.startswith("/"):
                at = strings + int(name[1:])
                name = data[at:data.index(b"\0", at)].decode("ascii")
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((name, address, max(size, raw_size), raw, raw_size))

    def names(self):
        return [s[0] for s in self.sections]

    def section(self, name):
        """The raw bytes of the section `name`, or None."""
        for n, _, _, raw, raw_size in self.sections:
            if n == name:
                return self.data[raw:raw + raw_size]
        return None

    def offset(self, rva):
        for _, address, size, raw, _ in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("RVA %#x in no section" % rva)

    def link_times(self):
        """The link times of the image: its file header's, and its export
        and resource directories' when it has them."""
        times = {"file header": self.link_time}
        directories = self.optional + 96
        for index, name in ((0, "export directory"), (2, "resource directory")):
            rva, size = struct.unpack_from("<II", self.data, directories + 8 * index)
            if rva and size:
                times[name] = struct.unpack_from("<I", self.data, self.offset(rva) + 4)[0]
        return times


def debuglink(image):
    """The file name and CRC32 that the image's .gnu_debuglink names, or None."""
    link = image.section(".gnu_debuglink")
    if link is None or b"\0" not in link:
        return None
    name = link[:link.index(b"\0")].decode("ascii")
    at = (len(name) + 1 + 3) // 4 * 4
    return name, struct.unpack_from("<I", link, at)[0]


def read_zip(path, folder, files, commit_time):
    """The files of the zip at `path`, by name under `folder`, after checking
    its entries, their time and attributes, and its SHA256SUMS."""
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        check([i.filename for i in infos] == [folder] + [folder + f for f in files],
              "%s: entries in order: %s" % (os.path.basename(path), [i.filename for i in infos]))
        contents = {i.filename[len(folder):]: z.read(i) for i in infos if not i.is_dir()}
    times = {i.date_time for i in infos}
    check(len(times) == 1, "%s: one time for every entry: %s" % (os.path.basename(path), sorted(times)))
    if commit_time and not os.environ.get("SOURCE_DATE_EPOCH"):
        want = time.gmtime(max(int(commit_time), 315532800))[:6]
        want = want[:5] + (want[5] // 2 * 2,)  # a zip holds times to 2 seconds
        check(times == {want}, "the entries' time %s is the commit's %s" % (sorted(times), want))
    for i in infos:
        check(i.create_system == 3 and (i.external_attr >> 16) in (0o40755, 0o100755, 0o100644),
              "fixed attributes of %s" % i.filename)
    sums = contents.get("SHA256SUMS", b"").decode("ascii").splitlines()
    check(sums == ["%s *%s" % (hashlib.sha256(contents.get(f, b"")).hexdigest(), f) for f in files[:-1]],
          "%s: SHA256SUMS lists the SHA-256 of the other files: %s" % (os.path.basename(path), sums))
    return contents


# What the linker may take from outside the build tree, by the part of
# NOTICES.txt that covers it: archives and start-up objects by file name,
# and the members of libstdc++ that hold projects of their own. The import
# libraries of the Windows DLLs that the programs may import (those that
# package_standalone_test.sh allows) are mingw-w64's, made from its
# definition files.
LINKED = {
    "libstdc++.a": "gcc", "libgcc.a": "gcc", "libgcc_eh.a": "gcc", "crtbegin.o": "gcc", "crtend.o": "gcc",
    "libmingw32.a": "mingw-w64", "libmingwex.a": "mingw-w64", "libmsvcrt.a": "mingw-w64",
    "crt2.o": "mingw-w64", "dllcrt2.o": "mingw-w64",
    "libpthread.a": "winpthreads", "libwinpthread.a": "winpthreads",
}
LINKED.update({"lib%s.a" % dll: "mingw-w64" for dll in
               ("kernel32", "user32", "gdi32", "comctl32", "advapi32", "shell32", "version")})
MEMBERS = {
    ("libstdc++.a", "floating_to_chars.o"): "ryu",
    ("libstdc++.a", "floating_from_chars.o"): "fast_float",
    # our own object that compiles in the header-only PNG writer
    ("libqm_refhost_pane.a", "png_writer.cpp.obj"): "stb",
}
# Each part of the notices: lines that its section must hold (its heading,
# the copyright and a line of each licence's text).
NOTICES = {
    "gcc": ["1. The GCC runtime libraries", "Free Software Foundation, Inc.", "GCC RUNTIME LIBRARY EXCEPTION",
            "Hewlett-Packard Company", "Silicon Graphics Computer Systems, Inc.",
            "Boost Software License - Version 1.0 - August 17th, 2003",
            "                    GNU GENERAL PUBLIC LICENSE\r\n                       Version 3, 29 June 2007"],
    "ryu": ["Copyright 2018 Ulf Adams", "Boost Software License - Version 1.0 - August 17th, 2003"],
    "fast_float": ["Copyright (c) 2021 The fast_float authors",
                   "Permission is hereby granted, free of charge, to any person obtaining"],
    "mingw-w64": ["2. The mingw-w64 runtime", "Copyright 2009-2016 the mingw-w64 project",
                  "Trademarks (tm) of the copyright holders", "placed in the Public", "Lucent Technologies",
                  "David M. Gay", "Keith Marshall"],
    "winpthreads": ["3. winpthreads", "Copyright 2011-2016 mingw-w64 project",
                    "Permission is hereby granted, free of charge, to any person obtaining",
                    "Copyright 2010 Lockless Inc."],
    "stb": ["4. stb_image_write", "Copyright 2014-2022 Sean Barrett", "This is free and unencumbered software",
            "Permission is hereby granted, free of charge, to any person obtaining a"],
}


def linked_parts(map_path, source, build):
    """The parts of the notices that the files of the link map at `map_path`
    need, and the files from outside the build tree that none covers."""
    parts, unknown = set(), set()
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    inputs = []
    members = False
    for line in lines:
        if line.startswith("Archive member included"):
            members = True
        elif members and re.match(r"(Discarded|Allocating|Memory Configuration)", line):
            members = False
        elif members and line and not line[0].isspace():
            m = re.match(r"(.+)\(([^()]+)\)$", line.split()[0])
            if m:
                inputs.append(m.groups())
        elif line.startswith("LOAD ") and line.endswith((".o", ".obj", ".res", ".def")):
            inputs.append((line[5:], None))
    for path, member in inputs:
        name = os.path.basename(path)
        if (name, member) in MEMBERS:
            parts.add(MEMBERS[(name, member)])
        ours = not os.path.isabs(path) or any(os.path.realpath(path).startswith(os.path.realpath(tree) + os.sep)
                                              for tree in (source, build))
        if ours:
            continue
        if name in LINKED:
            parts.add(LINKED[name])
        else:
            unknown.add(path if member is None else "%s(%s)" % (path, member))
    return parts, unknown


def main():
    zip_path, version, source, build = sys.argv[1:5]
    folder = "Quillmark-%s-win32/" % version
    check(os.path.basename(zip_path) == "Quillmark-%s-win32.zip" % version,
          "the package's name %s names the version %s" % (os.path.basename(zip_path), version))
    symbols_path = zip_path[:-len(".zip")] + "-symbols.zip"
    symbols_folder = folder[:-1] + "-symbols/"
    files = PROGRAMS + ["README.txt", "LICENSE.txt", "NOTICES.txt", "SHA256SUMS"]
    symbol_files = [p + ".debug" for p in PROGRAMS] + ["SHA256SUMS"]
    commit_time = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                 capture_output=True, text=True).stdout.strip()
    contents = read_zip(zip_path, folder, files, commit_time)
    symbols = read_zip(symbols_path, symbols_folder, symbol_files, commit_time)

    for name in PROGRAMS:
        debug_name = name + ".debug"
        try:
            image = PeImage(contents[name])
            for what, stamp in image.link_times().items():
                check(stamp == 0, "%s: the %s holds the link time %#x" % (name, what, stamp))
            debug_sections = [s for s in image.names() if s.startswith(".debug")]
            check(not debug_sections, "%s keeps debug sections: %s" % (name, debug_sections))
            check(image.symbol_count == 0, "%s keeps a symbol table of %d entries" % (name, image.symbol_count))
            link = debuglink(image)
            crc = zlib.crc32(symbols.get(debug_name, b""))
            check(link == (debug_name, crc), "%s: .gnu_debuglink %s names %s with CRC %#x" %
                  (name, link, debug_name, crc))
            debug = PeImage(symbols[debug_name])
            check(debug.link_time == 0, "%s: the file header holds the link time %#x" % (debug_name, debug.link_time))
            check(".debug_info" in debug.names() and debug.symbol_count > 0,
                  "%s holds the debug information and the symbols: %s, %d symbols" %
                  (debug_name, debug.names(), debug.symbol_count))
        except (ValueError, struct.error, KeyError) as e:
            check(False, "%s: %s" % (name, e))
    for name, data in list(contents.items()) + list(symbols.items()):
        for tree in {os.path.realpath(source), os.path.realpath(build), source, build}:
            for form in (tree.encode(), tree.encode("utf-16-le")):
                check(form not in data, "%s holds the path %s" % (name, tree))

    for name, path in (("LICENSE.txt", os.path.join(source, "LICENSE")),
                       ("NOTICES.txt", os.path.join(HERE, "NOTICES.txt"))):
        with open(path, "rb") as f:
            check(contents.get(name) == windows_text(f.read()), "%s is %s with CRLF line ends" % (name, path))
    licence = contents.get("LICENSE.txt", b"").decode("utf-8", "replace")
    check(licence.startswith("\ufeffMIT License\r\n\r\nCopyright (c) the Quillmark authors\r\n"),
          "LICENSE.txt is the MIT licence of the Quillmark authors")
    notices = contents.get("NOTICES.txt", b"").decode("utf-8", "replace")
    needed = set()
    for name in PROGRAMS:
        map_path = os.path.join(build, name + ".map")
        if not os.path.exists(map_path):
            check(False, "no link map %s" % map_path)
            continue
        parts, unknown = linked_parts(map_path, source, build)
        check(not unknown, "%s links what NOTICES.txt does not cover: %s" % (name, sorted(unknown)))
        check({"gcc", "mingw-w64", "winpthreads"} <= parts,
              "%s: the map shows the runtime libraries linked (%s)" % (name, sorted(parts)))
        needed |= parts
    for part in sorted(needed):
        for line in NOTICES[part]:
            check(line in notices, "NOTICES.txt covers %s: it holds %r" % (part, line))

    readme = contents.get("README.txt", b"").decode("utf-8", "replace")
    check(readme.startswith("\ufeffQuillmark %s " % version), "the quick start names the version")
    check("\r\n" in readme and "\n" not in readme.replace("\r\n", ""), "the quick start has CRLF line ends")
    for text in ("Quillmark.dll", r"ANALYSE\Data\HisBoard\HisBoard.dat", r"ANALYSE\Data\HisBoard\PJGJParams.dat",
                 "qmhost.exe hisboard build", "qmhost.exe compute --root", "插件目录", "plug-in folder",
                 "卸载", "Uninstalling", "出错时", "When it fails", "LICENSE.txt",
                 os.path.basename(symbols_path)):
        check(text in readme, "the quick start tells: " + text)

    # The same files, made into both zips again elsewhere.
    with tempfile.TemporaryDirectory() as work:
        for path, name, entries, data in ((zip_path, folder, files, contents),
                                          (symbols_path, symbols_folder, symbol_files, symbols)):
            inputs = os.path.join(work, name)
            os.mkdir(inputs)
            for entry in entries[:-1]:
                with open(os.path.join(inputs, entry), "wb") as f:
                    f.write(data.get(entry, b""))
            again = os.path.join(work, "again", os.path.basename(path))
            os.makedirs(os.path.dirname(again), exist_ok=True)
            subprocess.run([sys.executable, os.path.join(HERE, "make_package.py"), "--out", again,
                            "--name", name[:-1], "--source", source]
                           + [os.path.join(inputs, n) for n in entries[:-1]], check=True)
            with open(again, "rb") as a, open(path, "rb") as b:
                check(a.read() == b.read(),
                      "making %s again from its files gives the same bytes" % os.path.basename(path))

    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("package %s and %s: all checks passed" % (os.path.basename(zip_path), os.path.basename(symbols_path)))


if __name__ == "__main__":
    main()
