#!/usr/bin/env python3
"""Checks that the product's folders, and the reference host's, include only
the folders they may use.

The product is one library per folder, in one direction (docs/architecture.md,
Layout), and so is the reference host, which comes after the whole product:
each of its folders may include the product and the host's folders before it. A call
across the wrong direction already fails to link; this check also catches an
include whose use needs no link (a constant, an inline function or a type),
and any include of test support from a product or host file. Test files
(*_test.cpp) and the folders that are neither (testing/, tests/, fuzz/,
bench/, python/, ...) may include anything.

Usage: check_include_direction.py SOURCE_DIR. Prints each violation as
FILE:LINE: and exits 1 when there is one.
"""
import os
import re
import sys

# Each product folder and the folders its files may include, itself included.
BASE = ["platform"]
BASE += ["interface"]
HISTORY = BASE + ["history"]
PLUGIN = HISTORY + ["plugin"]
SECTORCALC = PLUGIN + ["sectorcalc"]
HELPVIEW = PLUGIN + ["helpview"]
ALLOWED = {
    "platform": ["platform"],
    "interface": BASE,
    "history": HISTORY,
    "plugin": PLUGIN,
    "sectorcalc": SECTORCALC,
    "indicators/basic": SECTORCALC + ["indicators/basic"],
    "indicators/pricestat": SECTORCALC + ["indicators/pricestat"],
    "helpview": HELPVIEW,
    "avgprice": SECTORCALC + ["helpview", "avgprice"],
    "entry": SECTORCALC + ["indicators/basic", "indicators/pricestat", "helpview", "avgprice", "entry"],
}
PRODUCT = sorted(ALLOWED)
# The reference host's folders in their order; each may include the whole
# product and the host's folders up to itself. No product folder may include
# any of them.
HOST = ["refhost/console", "refhost/data", "refhost/session", "refhost/pane", "refhost/cli",
        "refhost/e2e"]
for index, folder in enumerate(HOST):
    ALLOWED[folder] = PRODUCT + HOST[: index + 1]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The product folder that `path` (relative, with '/') lies in, or None."""
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(folder + "/"):
            return folder
    return None


def is_test(path):
    name = os.path.basename(path)
    return re.search(r"_test(_win32)?\.(cpp|h)$", name) is not None


def main(root):
    problems = []
    for top, _, files in os.walk(root):
        rel_top = os.path.relpath(top, root).replace(os.sep, "/")
        if rel_top.startswith(("build", ".git")):
            continue
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = (rel_top + "/" + name) if rel_top != "." else name
            if is_test(path):
                continue
            folder = folder_of(path)
            # A host file outside the host's library folders may include the
            # product and the host, but not test support either.
            in_refhost = path.startswith("refhost/")
            if folder is None and not in_refhost:
                continue
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if included.startswith("testing/"):
                        problems.append(f"{path}:{number}: a product file includes test support {included}")
                        continue
                    target = folder_of(included)
                    if target is None or folder is None:
                        continue
                    if target not in ALLOWED[folder]:
                        problems.append(f"{path}:{number}: {folder}/ may not include {included}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
