#!/bin/sh
# qmhost show used as a person uses it: bin/qmhost opens the pane's window
# (on the display of the test run, or a virtual one), qmhost_show_driver
# types into the parameter bar with real key and mouse events (one
# coefficient pasted in full-width digits, the other typed in them), moves
# between the fields, picks a date
# with the keys, applies with Enter, puts back a text not applied with Esc,
# opens and closes the date picker's calendar, resizes and finally closes
# the window; then the parameters the plug-in saved on closing are checked:
# the coefficients typed (the refused "abc" and "0.6abc" never saved) and
# a date other than the one the window opened with.
#
#   show_e2e_test.sh QMHOST DRIVER      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
driver=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$(dirname "$0")/e2e_lib.sh"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi
run="$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run"
export QM_WINEPREFIX="$QMHOST_BUILD_DIR/wineprefix"

root=$work/root
expect_run 0 "sample" "$qmhost" sample "$root" --stocks 10 --days 60 --sectors 1
start=$(sed -n 22p "$root/calendar.csv")  # bar 20 (after the header)
params=$root/ANALYSE/Data/HisBoard/PJGJParams.dat
# A first window applies the initial date and coefficients 0.5 and saves them.
expect_run 0 "render" "$qmhost" render --root "$root" --sector 880301 --out "$work/first.png" \
  --date "$start" --price-coef 0.5 --change-coef 0.5

"$qmhost" show --root "$root" --sector 880301 >"$work/show.out" 2>"$work/show.err" &
show=$!
"$run" "$driver" 60 >"$work/driver" 2>&1
driven=$?
sed 's/^/  driver: /' "$work/driver"
[ "$driven" -eq 0 ] || fail "the window did not do what a person expects (driver exit $driven)"
if [ "$driven" -eq 2 ]; then kill "$show" 2>/dev/null; fi
wait "$show"
shown=$?
[ "$shown" -eq 0 ] || { fail "qmhost show ended with $shown"; sed 's/^/  stderr: /' "$work/show.err" >&2; }

# The date picked with the keys (another day than the one the window opened
# with), then 0.25 and 0.75 (IEEE singles).
set -- $(od -An -tu4 "$params" 2>/dev/null)
if [ $# -ne 3 ] || [ "$1" = "$start" ] || [ "$1" -lt 19000101 ] || [ "$1" -gt 21001231 ]; then
  fail "saved initial date: '${1:-}' (opened with $start)"
fi
[ "${2:-} ${3:-}" = "1048576000 1061158912" ] || fail "saved coefficients: '${2:-} ${3:-}'"

e2e_finish "qmhost show"
