#!/bin/sh
# The chart pane end to end: bin/qmhost runs qmhost.exe under wine (and a
# virtual display when none is set), which loads Quillmark.dll as the host
# does and lets its layer paint a real pane; render_check.py then reads the
# PNG back.
#  - a small sample root (one sector, 60 days); a first render without
#    parameters shows no curve and the note that says what to type, in the
#    scale's colour at the top of the curve area; the next render types the
#    initial date (bar 20), both coefficients and presses the recalculate
#    button: the picture has the pane's size, red curve pixels in every
#    column from bar 20's on and none left of it, the indicator's name as
#    four different glyphs, no balloon; the plug-in saved the parameters;
#  - --click-help: the dark balloon is on the picture, its title taller at
#    144 dpi than at 96;
#  - --light --hover: a light pane drawn from the saved parameters alone,
#    with the hover label in the scale column at the mouse row, and the
#    light balloon colour nowhere;
#  - the system's own controls at --dpi: the date picker's calendar taller
#    at 144 dpi than at 96, the refused field's tip wider at 192, the user's
#    resolution setting of the prefix as it was afterwards; full-width
#    digits typed with key events into the price field are applied;
#  - bad command lines and an unknown sector exit 2 and write nothing; a
#    picture that cannot be written exits 1 and says why;
#  - `show` keeps its window open until it is ended;
#  - a render on a virtual display of its own (no DISPLAY) while another
#    program runs in the build tree's wine prefix, as a long qmhost command
#    would: it ends without waiting for that program.
#
#   render_e2e_test.sh QMHOST CHECKER      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$(dirname "$0")/e2e_lib.sh"

# expect_png NAME FILE CHECK ARGS...: render_check.py's CHECK holds.
expect_png() {
  name=$1
  shift
  python3 "$check" "$@" 2>"$work/check" || fail "$name: $(cat "$work/check")"
}

root=$work/root
expect_run 0 "sample" "$qmhost" sample "$root" --stocks 10 --days 60 --sectors 1
start=$(sed -n 22p "$root/calendar.csv")  # bar 20 (after the header)
params=$root/ANALYSE/Data/HisBoard/PJGJParams.dat
build=${QMHOST_BUILD_DIR:-$(dirname "$qmhost")/../build/win32}

# 864 x 300 at 96 dpi: a scale column of 64, so 40 bars of 20 pixels, bar b
# in column 20 b + 10; the date strip takes the last 18 rows, the
# parameter bar the first 17 and its separator one more.
pane="--width 864 --height 300 --bars 1:40"
expect_run 0 "render without parameters" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/empty.png" $pane
expect_png "no curve without parameters" "$work/empty.png" colour 255 0 0 0 0 0 18 800 282
# The note: one line of text in the dark scheme's colour 4 below the bar
# (rows 21 to 36 at 96 dpi), centred in the layer's plot (the pane's
# width), and nothing saved.
set -- $(python3 "$check" "$work/empty.png" extent 128 128 144 0 18 800 40 2>/dev/null)
if [ $# -ne 4 ] || [ "$2" -lt 20 ] || [ "$4" -gt 37 ] || [ $(($1 + $3 - 864)) -gt 4 ] ||
   [ $(($1 + $3 - 864)) -lt -4 ] || [ $(($3 - $1)) -lt 200 ]; then
  fail "the note without parameters: its text spans '$*'"
fi
[ -e "$params" ] && fail "a render without parameters saved $params"
expect_run 0 "render" "$qmhost" render --root "$root" --sector 880301 --out "$work/dark.png" \
  $pane --date "$start" --price-coef 0.5 --change-coef 0.5
expect_in "render" "$work/err" "wrote $work/dark.png: 864 x 300 pixels"
# Bars counted from 1 as the window's caption counts them, with their dates.
last=$(sed -n 41p "$root/calendar.csv")
expect_in "render's bars" "$work/err" "bars 1 to 40 ($(sed -n 2p "$root/calendar.csv") to $last), current bar 40 ($last)"
expect_png "size" "$work/dark.png" size 864 300
expect_png "curve" "$work/dark.png" curve 18 282 410 791
expect_png "name glyphs" "$work/dark.png" glyphs 17 2 12 4 14
expect_png "no balloon" "$work/dark.png" colour 40 39 105 0 0
# The plug-in saved what was typed: the date, then 0.5 twice (IEEE singles).
saved=$(od -An -tu4 "$params" 2>/dev/null | tr -s ' ' ' ')
[ "$saved" = " $start 1056964608 1056964608" ] || fail "saved parameters: '$saved'"

# Where the plug-in cannot save them (a folder stands at the file's name,
# as a read-only or full root would refuse the file), render says so and
# ends with 1; the picture is written.
mv "$params" "$work/params.saved"
mkdir "$params"
expect_run 1 "render whose parameters cannot be saved" "$qmhost" render --root "$root" \
  --sector 880301 --out "$work/unsaved.png" $pane --date "$start" --price-coef 0.25
expect_stderr "render whose parameters cannot be saved" \
  "render: the parameters typed and applied were not saved: $params does not hold them"
expect_png "render whose parameters cannot be saved" "$work/unsaved.png" size 864 300
rmdir "$params"
mv "$work/params.saved" "$params"

expect_run 0 "render --click-help" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/balloon.png" $pane --click-help
expect_png "balloon" "$work/balloon.png" colour 40 39 105 2000 100000 0 17 432 150

# The balloon's text grows with the resolution, as the bar's does: its font
# goes from 12 to 18 pixels between 96 and 144 dpi, so its white title and
# the separator under it span at least 4 more rows (at the same size they
# would span the same). They are looked for in the balloon below its tail,
# 20 rows at any resolution, away from the bar's white fields.
text_height() {
  set -- $(python3 "$check" "$1" extent 40 39 105 2>/dev/null)
  [ $# -eq 4 ] || { echo 0; return; }
  set -- $(python3 "$check" "$file" extent 255 255 255 "$1" $(($2 + 20)) "$3" "$4" 2>/dev/null)
  [ $# -eq 4 ] || { echo 0; return; }
  echo $(($4 - $2))
}
expect_run 0 "render --click-help --dpi 144" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/balloon-144.png" --width 1200 --height 450 --dpi 144 --bars 1:40 --click-help
file=$work/balloon.png
low=$(text_height "$file")
file=$work/balloon-144.png
high=$(text_height "$file")
[ "$low" -gt 0 ] && [ $((high - low)) -ge 4 ] ||
  fail "the balloon's text is $low rows high at 96 dpi and $high at 144"

expect_run 0 "render --light --hover" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/light.png" $pane --light --hover 150
expect_png "light background" "$work/light.png" colour 255 255 255 150000 259200
expect_png "light curve from the saved parameters" "$work/light.png" curve 18 282 410 791
expect_png "hover label" "$work/light.png" colour 0 84 168 300 2000 800 140 864 160
expect_png "no light balloon" "$work/light.png" colour 222 222 222 0 0 0 18 432 150

# The system draws the calendar and the tip at the resolution of --dpi, as
# a desktop at that scaling would: the calendar's white box is about 1.5
# times as tall at 144 dpi, the tip about twice as wide at 192 (their text
# is larger; wine keeps the calendar's width and the picker's drop button).
# They are found below the bar, above the dates, in the pane's left part.
white_box() {  # white_box FILE TOP RIGHT BOTTOM: "WIDTH HEIGHT" of the white pixels there
  set -- $(python3 "$check" "$1" extent 255 255 255 0 "$2" "$3" "$4" 2>/dev/null)
  if [ $# -eq 4 ]; then echo $(($3 - $1)) $(($4 - $2)); else echo 0 0; fi
}
logpixels() {
  QM_WINEPREFIX="$build/wineprefix" "$(dirname "$qmhost")/../cmake/wine-run" reg query \
    'HKCU\Control Panel\Desktop' /v LogPixels 2>/dev/null | tr -d '\r' | grep LogPixels
}
before=$(logpixels)
for dpi in 96 144; do
  expect_run 0 "calendar at $dpi dpi" "$qmhost" render --root "$root" --sector 880301 \
    --out "$work/calendar-$dpi.png" --dpi "$dpi" --open-calendar
done
# 1200 x 600 at 192 dpi fits the test's screen; the price field lies in it.
for size in "96 960 400" "192 1200 600"; do
  set -- $size
  expect_run 0 "tip at $1 dpi" "$qmhost" render --root "$root" --sector 880301 \
    --out "$work/tip-$1.png" --dpi "$1" --width "$2" --height "$3" --type-price-coef abc
done
set -- $(white_box "$work/calendar-96.png" 18 480 300) $(white_box "$work/calendar-144.png" 26 606 450)
[ "$2" -gt 100 ] && [ $(($4 * 10)) -ge $(($2 * 14)) ] ||
  fail "the calendar is $2 rows high at 96 dpi and $4 at 144"
set -- $(white_box "$work/tip-96.png" 18 960 300) $(white_box "$work/tip-192.png" 35 1200 450)
[ "$1" -gt 100 ] && [ $(($3 * 10)) -ge $(($1 * 17)) ] ||
  fail "the tip is $1 columns wide at 96 dpi and $3 at 192"
[ "$(logpixels)" = "$before" ] || fail "the prefix's LogPixels was '$before' and is '$(logpixels)'"
# ０．２５ typed into the price field with key events is applied.
expect_run 0 "full-width digits typed" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/typed.png" $pane --type-price-coef "０．２５"
saved=$(od -An -tu4 "$params" 2>/dev/null | tr -s ' ' ' ')
[ "$saved" = " $start 1048576000 1056964608" ] || fail "saved after typing ０．２５: '$saved'"

# Refusals write nothing.
expect_run 2 "unknown sector" "$qmhost" render --root "$root" --sector 889999 --out "$work/x.png"
expect_in "unknown sector" "$work/err" "sectors.csv: no sector 889999"
expect_run 2 "bars beyond the series" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/x.png" --bars 1:61
expect_in "bars beyond the series" "$work/err" "--bars 1:61: the series has 60 bars (1 to 60)"
expect_run 2 "no --out" "$qmhost" render --root "$root" --sector 880301
expect_in "no --out" "$work/err" "expected --out FILE.png"
[ -e "$work/x.png" ] && fail "a refused render wrote $work/x.png"

# A picture that cannot be written says why.
expect_run 1 "render into a missing folder" "$qmhost" render --root "$root" --sector 880301 \
  --out "$work/missing/x.png" $pane
expect_in "render into a missing folder" "$work/err" \
  "$work/missing/x.png: cannot be written: the folder $work/missing does not exist"

# show runs until it is ended (here by timeout's TERM, exit 124).
expect_run 124 "show" timeout 10 "$qmhost" show --root "$root" --sector 880301
expect_in "show" "$work/err" "showing 平均股价 880301 有色金属"

# A program that keeps the shared prefix's wine server until the end: it
# waits for a line on a pipe that this script holds open.
mkfifo "$work/hold"
QM_WINEPREFIX="$build/wineprefix" "$(dirname "$qmhost")/../cmake/wine-run" cmd /c pause \
  <"$work/hold" >/dev/null 2>&1 &
holder=$!
exec 8>"$work/hold"
expect_run 0 "render beside another program" env -u DISPLAY "$qmhost" render --root "$root" \
  --sector 880301 --out "$work/beside.png" $pane
expect_png "render beside another program" "$work/beside.png" size 864 300
kill -0 "$holder" 2>/dev/null || fail "the other program ended before the render"
exec 8>&-
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
e2e_finish "chart pane"
