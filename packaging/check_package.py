#!/usr/bin/env python3
"""Checks what makes the Windows package the same bytes in every build of
one commit, and what it must hold:

    check_package.py ZIP VERSION SOURCE_DIR BUILD_DIR

- the entries: the folder Quillmark-VERSION-win32/ with the DLL, qmhost.exe,
  the quick start, the notices and SHA256SUMS, in that order, all with one
  time (the commit's) and fixed attributes; SHA256SUMS matches the files;
- the PE files carry no link time (file header, export and resource
  directories) and no path of the checkout or the build tree, nor does any
  other file;
- the quick start names the version and what a user needs;
- making the package again from its own files, elsewhere, gives the same
  bytes.
"""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def pe_times(data):
    """The link times of a PE image: its file header's, and its export and
    resource directories' when it has them."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    sections, = struct.unpack_from("<H", data, pe + 6)
    times = {"file header": struct.unpack_from("<I", data, pe + 8)[0]}
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        raise ValueError("not a PE32 image")
    directories = optional + 96
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            s = table + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("RVA %#x in no section" % rva)

    for index, name in ((0, "export directory"), (2, "resource directory")):
        rva, size = struct.unpack_from("<II", data, directories + 8 * index)
        if rva and size:
            times[name] = struct.unpack_from("<I", data, offset(rva) + 4)[0]
    return times


def main():
    zip_path, version, source, build = sys.argv[1:5]
    folder = "Quillmark-%s-win32/" % version
    check(os.path.basename(zip_path) == "Quillmark-%s-win32.zip" % version,
          "the package's name %s names the version %s" % (os.path.basename(zip_path), version))
    files = ["Quillmark.dll", "qmhost.exe", "README.txt", "NOTICES.txt", "SHA256SUMS"]
    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        check([i.filename for i in infos] == [folder] + [folder + f for f in files],
              "entries in order: %s" % [i.filename for i in infos])
        contents = {i.filename[len(folder):]: z.read(i) for i in infos if not i.is_dir()}

    commit_time = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                 capture_output=True, text=True).stdout.strip()
    times = {i.date_time for i in infos}
    check(len(times) == 1, "one time for every entry: %s" % sorted(times))
    if commit_time and not os.environ.get("SOURCE_DATE_EPOCH"):
        want = time.gmtime(max(int(commit_time), 315532800))[:6]
        want = want[:5] + (want[5] // 2 * 2,)  # a zip holds times to 2 seconds
        check(times == {want}, "the entries' time %s is the commit's %s" % (sorted(times), want))
    for i in infos:
        check(i.create_system == 3 and (i.external_attr >> 16) in (0o40755, 0o100755, 0o100644),
              "fixed attributes of %s" % i.filename)

    sums = contents.get("SHA256SUMS", b"").decode("ascii").splitlines()
    check(sums == ["%s *%s" % (hashlib.sha256(contents[f]).hexdigest(), f) for f in files[:-1]],
          "SHA256SUMS lists the SHA-256 of the other files: %s" % sums)

    for name in ("Quillmark.dll", "qmhost.exe"):
        try:
            for what, stamp in pe_times(contents[name]).items():
                check(stamp == 0, "%s: the %s holds the link time %#x" % (name, what, stamp))
        except (ValueError, struct.error, KeyError) as e:
            check(False, "%s: %s" % (name, e))
    for name, data in contents.items():
        for tree in {os.path.realpath(source), os.path.realpath(build), source, build}:
            for form in (tree.encode(), tree.encode("utf-16-le")):
                check(form not in data, "%s holds the path %s" % (name, tree))

    readme = contents.get("README.txt", b"").decode("utf-8", "replace")
    check(readme.startswith("\ufeffQuillmark %s " % version), "the quick start names the version")
    check("\r\n" in readme and "\n" not in readme.replace("\r\n", ""), "the quick start has CRLF line ends")
    for text in ("Quillmark.dll", r"ANALYSE\Data\HisBoard\HisBoard.dat", r"ANALYSE\Data\HisBoard\PJGJParams.dat",
                 "qmhost.exe hisboard build", "qmhost.exe compute --root", "插件目录", "plug-in folder"):
        check(text in readme, "the quick start tells: " + text)

    # The same files, made into a package again elsewhere.
    with tempfile.TemporaryDirectory() as work:
        for name in files[:-1]:
            with open(os.path.join(work, name), "wb") as f:
                f.write(contents[name])
        again = os.path.join(work, "again", os.path.basename(zip_path))
        os.mkdir(os.path.dirname(again))
        subprocess.run([sys.executable, os.path.join(HERE, "make_package.py"), "--out", again,
                        "--name", folder[:-1], "--source", source]
                       + [os.path.join(work, n) for n in files[:-1]], check=True)
        with open(again, "rb") as a, open(zip_path, "rb") as b:
            check(a.read() == b.read(), "making the package again from its files gives the same bytes")

    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("package %s: all checks passed" % os.path.basename(zip_path))


if __name__ == "__main__":
    main()
