#!/usr/bin/env python3
"""Checks that no object of the portable core depends on <windows.h>.

The portable core (the sector history, the plug-in core, the sector walk and
both indicator groups) touches no window and no system call of its own, so
no object of its libraries may include <windows.h>, directly or through a
header: that header turns ordinary names into macros and ties the core to
the platform. The lock's own source is the one exception; it lives in
platform/. The check reads the dependencies the build recorded
(`ninja -t deps`), so it sees every header an object really included.

Usage: check_portable_objects.py NINJA BUILD_DIR. Prints each object that
depends on <windows.h>, and exits 1 when there is one or when the build
recorded no object of these libraries at all (nothing would be checked).
"""
import re
import subprocess
import sys

# The product libraries of the portable core, by their object folders.
PORTABLE = re.compile(
    r"^(history/CMakeFiles/qm_history|plugin/CMakeFiles/qm_plugin|sectorcalc/CMakeFiles/qm_sectorcalc"
    r"|indicators/basic/CMakeFiles/qm_basic|indicators/pricestat/CMakeFiles/qm_pricestat)\.dir/")


def main(ninja, build_dir):
    deps = subprocess.run([ninja, "-C", build_dir, "-t", "deps"], check=True, capture_output=True,
                          text=True).stdout
    checked = 0
    problems = []
    current = None
    for line in deps.splitlines():
        if line and not line[0].isspace():
            obj = line.split(":", 1)[0]
            current = obj if PORTABLE.match(obj) else None
            checked += current is not None
        elif current is not None and re.search(r"(^|/)windows\.h$", line.strip(), re.IGNORECASE):
            problems.append(f"{current} depends on {line.strip()}")
    for problem in problems:
        print(problem)
    if checked == 0:
        print("no object of the portable core is recorded: build the tree first")
        return 1
    print(f"{checked} objects of the portable core checked, {len(problems)} depend on windows.h")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
