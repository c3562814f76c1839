#!/bin/sh
# A windowed run on a virtual display leaves nothing behind: no wine server
# folder or display authority in the temporary folder, no private prefix in
# the build tree, also when the wrapper is killed with -9 while the window
# is open (the program, its display and its server end with it).
#
#   window_cleanup_e2e_test.sh QMHOST     (QMHOST: bin/qmhost of the source tree)
qmhost=$1
. "$(dirname "$0")/e2e_lib.sh"
build=${QMHOST_BUILD_DIR:?QMHOST_BUILD_DIR names the win32 build tree}

expect_run 0 "sample" "$qmhost" sample "$work/root" --stocks 10 --days 40 --sectors 2
mkdir "$work/tmp"
ls -d "$build"/wineprefix-window.* >"$work/prefixes-before" 2>/dev/null

# The private prefixes made since the start, one per line.
new_prefixes() {
  ls -d "$build"/wineprefix-window.* 2>/dev/null | grep -vxF -f "$work/prefixes-before"
}

expect_run 0 "render" env -u DISPLAY TMPDIR="$work/tmp" "$qmhost" render --root "$work/root" \
  --sector 880301 --out "$work/pane.png" --date 20150105 --price-coef 0.5 --change-coef 0.5
[ -z "$(ls -A "$work/tmp")" ] || fail "render left in the temporary folder: $(ls -A "$work/tmp")"
[ -z "$(new_prefixes)" ] || fail "render left a private prefix: $(new_prefixes)"

# show runs until its window closes; the wrapper is killed instead once the
# window is up.
env -u DISPLAY TMPDIR="$work/tmp" "$qmhost" show --root "$work/root" --sector 880301 \
  >"$work/show.out" 2>"$work/show.err" &
wrapper=$!
n=0
while ! grep -q "close the window to end" "$work/show.err" && [ "$n" -lt 120 ]; do
  sleep 0.5
  n=$((n + 1))
done
private=$(new_prefixes | head -n 1)
[ -n "$private" ] || fail "show: no private prefix while the window is open"
kill -9 "$wrapper"
wait "$wrapper" 2>/dev/null
# Whatever still runs with the private prefix in its environment, as pids.
left() {
  [ -n "$private" ] || return 0
  grep -lF "QM_WINEPREFIX=$private" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
n=0
while { [ -n "$(left)" ] || [ -n "$(new_prefixes)" ]; } && [ "$n" -lt 60 ]; do
  sleep 0.5
  n=$((n + 1))
done
[ -z "$(left)" ] || fail "show killed with its wrapper: still running: $(left | tr '\n' ' ')"
[ -z "$(new_prefixes)" ] || fail "show killed with its wrapper: left a private prefix: $(new_prefixes)"
[ -z "$(ls -A "$work/tmp")" ] || fail "show killed with its wrapper: left in the temporary folder: $(ls -A "$work/tmp")"

e2e_finish "qmhost windowed runs leave nothing behind"
