#!/bin/sh
# qmhost's output read through a pipe, as $(...) or a script's subprocess
# reads it, ends with the command and not with the wine server that the
# wrapper keeps up for the next command: the services wine starts with a
# prefix's first program hold that program's standard streams for as long
# as the server lives, so they must never hold a caller's pipe. A build tree
# of the test's own (links to this tree's programs, a prefix that shares
# the tree's drives) keeps other tests' servers out of it.
#
#   pipe_e2e_test.sh QMHOST      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/e2e_lib.sh"
build=$QMHOST_BUILD_DIR
# The tree's prefix is made (if it is not yet) before it is copied.
expect_run 0 "the tree's prefix" "$qmhost" --version
tree=$work/tree
prefix=$tree/wineprefix
mkdir -p "$prefix"
ln -s "$build/qmhost.exe" "$tree/qmhost.exe"
ln -s "$build/Quillmark.dll" "$tree/Quillmark.dll"
for f in system.reg user.reg userdef.reg .update-timestamp .qm-ready; do
  cp "$build/wineprefix/$f" "$prefix/$f"
done
ln -s "$build/wineprefix/drive_c" "$prefix/drive_c"
ln -s "$build/wineprefix/dosdevices" "$prefix/dosdevices"
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT

# True while a service of the prefix runs (winedevice.exe and the like).
# When a read of the pipe has ended and a service still runs, no service
# held the pipe.
services_running() {
  for p in /proc/[0-9]*; do
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix" || continue
    tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -qi 'winedevice' && return 0
  done
  return 1
}

# No server runs for the prefix: the first command starts one that waits
# 60 s after its last program. Its output is read through a pipe, and the
# read must end while that server still runs.
out=$(QMHOST_BUILD_DIR=$tree QMHOST_WINESERVER_SECONDS=60 "$qmhost" --version 2>&1)
case $out in
  "qmhost "*) ;;
  *) fail "--version through a pipe gave: $out" ;;
esac
services_running ||
  fail "the pipe ended only when the prefix's services had ended (they held it)"

# And with a server already running: a second command read the same way.
out=$(QMHOST_BUILD_DIR=$tree QMHOST_WINESERVER_SECONDS=60 "$qmhost" --version 2>&1)
out=$(QMHOST_BUILD_DIR=$tree QMHOST_WINESERVER_SECONDS=60 "$qmhost" --help 2>&1)
case $out in
  *usage*) ;;
  *) fail "--help through a pipe gave: $out" ;;
esac
services_running || fail "the second pipe ended only when the prefix's services had ended"

e2e_finish "qmhost's output through a pipe"
