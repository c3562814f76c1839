#!/bin/sh
# qmhost show's window as the X server shows it, at every resolution the
# gallery uses, without and with a window manager (openbox):
#  - at 96, 144 and 192 dpi the window opens with the whole parameter bar,
#    the scale column and three label rows in its pane (qmhost_show_driver
#    --whole), and the X server shows the pane at exactly the size the
#    program laid it out for;
#  - made smaller than that from the X side (xdotool sizing the window
#    without a window manager; with openbox, Alt and the right button
#    dragging the frame's corner, openbox's own resize), it comes back to
#    its minimum, and the pane is laid out at the size shown, never wider
#    than it (which would cut off the button, the scale and the curve);
#  - the hover label goes when the mouse leaves the window;
#  - full-width digits and Chinese typed with X key events reach the
#    coefficient's field whole.
# The display is a virtual one of this script's own, since a window manager
# takes over whatever display it runs on.
#
#   show_window_e2e_test.sh QMHOST DRIVER      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
driver=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if [ -z "${QM_SHOW_WINDOW_DISPLAY:-}" ]; then
  exec env -u DISPLAY QM_SHOW_WINDOW_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1200x24" \
    sh "$0" "$@"
fi
. "$(dirname "$0")/e2e_lib.sh"
for tool in openbox xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./qm setup installs it)" >&2; exit 1; }
done
run="$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run"
export QM_WINEPREFIX="$QMHOST_BUILD_DIR/wineprefix"
# wine shows every window of a prefix on the display of the program that
# started the prefix's server: one still running for an earlier test would
# put these windows on that test's display. It ends soon after its last
# program (this test runs alone); the next one starts on this display.
WINEPREFIX="$QM_WINEPREFIX" wineserver -w 2>/dev/null

root=$work/root
expect_run 0 "sample" "$qmhost" sample "$root" --stocks 10 --days 60 --sectors 1
start=$(sed -n 22p "$root/calendar.csv")
expect_run 0 "render" "$qmhost" render --root "$root" --sector 880301 --out "$work/first.png" \
  --date "$start" --price-coef 0.5 --change-coef 0.5

# The X window of the running show, by its caption.
window=
find_window() {
  window=
  i=0
  while [ -z "$window" ] && [ $i -lt 120 ]; do
    window=$(xdotool search --name "880301" 2>/dev/null | head -n 1)
    [ -n "$window" ] || sleep 0.5
    i=$((i + 1))
  done
}
# x_size: "W H" of the window as the X server has it ("0 0" without a
# window: xwininfo without an id would wait for a click).
x_size() {
  [ -n "$window" ] || { echo "0 0"; return; }
  xwininfo -id "$window" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}
x_origin() {
  [ -n "$window" ] || { echo "0 0"; return; }
  xwininfo -id "$window" |
    awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}

# whole NAME DPI: the driver finds the whole bar in the pane, and the X
# server shows the pane at the size it was laid out for.
whole() {
  "$run" "$driver" --whole "$2" >"$work/driver" 2>&1 || fail "$1: $(grep FAIL "$work/driver")"
  laid=$(sed -n 's/^pane //p' "$work/driver" | tr -d '\r')
  shown=$(x_size)
  [ -n "$laid" ] && [ "$laid" = "$shown" ] ||
    fail "$1: the pane is laid out for '$laid' but the X server shows '$shown'"
}

# settle: waits until the window's X size stays the same for half a second.
settle() {
  before=
  i=0
  while [ $i -lt 20 ]; do
    now=$(x_size)
    [ "$now" = "$before" ] && return
    before=$now
    sleep 0.5
    i=$((i + 1))
  done
}

# show_window DPI: starts show at DPI and finds its window.
show_window() {
  "$qmhost" show --root "$root" --sector 880301 --dpi "$1" >"$work/show.out" 2>"$work/show.err" &
  show=$!
  find_window
  if [ -z "$window" ]; then
    fail "no window for show --dpi $1: $(cat "$work/show.err")"
    kill "$show" 2>/dev/null
    wait "$show" 2>/dev/null
    return
  fi
  settle
}

# type_wide: full-width digits and Chinese typed with the X server's own
# key events (xdotool binds each character to a spare key code, as an input
# method's characters arrive) reach the price field whole, not as '?'. The
# first key after xdotool first binds a code can reach wine before the new
# mapping and be lost, so one character goes first and is typed over.
type_wide() {
  "$run" "$driver" --focus-price >/dev/null 2>&1 || fail "no focus on the price field"
  LC_ALL=C.UTF-8 xdotool type --delay 100 "０"
  "$run" "$driver" --focus-price >/dev/null 2>&1
  LC_ALL=C.UTF-8 xdotool type --delay 100 "０．５平均"
  i=0
  while [ $i -lt 20 ]; do
    text=$("$run" "$driver" --price-text 2>/dev/null | tr -d '\r')
    [ "$text" = "price A3B0A3AEA3B5C6BDBEF9" ] && return
    sleep 0.25
    i=$((i + 1))
  done
  fail "typed ０．５平均 (GBK A3B0A3AEA3B5C6BDBEF9): the field holds '$text'"
}

close_window() {
  "$run" "$driver" --close >/dev/null 2>&1
  wait "$show" || fail "qmhost show ended with $?"
}

# Without a window manager: the default size at each resolution, then a
# size far below the minimum given from the X side.
for dpi in 96 144 192; do
  show_window "$dpi"
  [ -n "$window" ] || continue
  whole "opened at $dpi dpi" "$dpi"
  if [ "$dpi" = 96 ]; then
    "$run" "$driver" --hover >"$work/driver" 2>&1 || fail "hover: $(grep FAIL "$work/driver")"
    type_wide
  fi
  xdotool windowsize "$window" 600 80
  sleep 0.3
  settle
  whole "sized to 600 x 80 at $dpi dpi" "$dpi"
  close_window
done

# With openbox: its resize drag of the corner to 300 x 45.
openbox >"$work/openbox.log" 2>&1 &
wm=$!
sleep 1
for dpi in 96 144; do
  show_window "$dpi"
  [ -n "$window" ] || continue
  whole "opened under openbox at $dpi dpi" "$dpi"
  set -- $(x_origin) $(x_size)
  x=$1 y=$2 w=$3 h=$4
  xdotool mousemove $((x + w - 5)) $((y + h - 5))
  sleep 0.2
  xdotool keydown alt mousedown 3
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x + w - 5 - step * (w - 300) / 8)) $((y + h - 5 - step * (h - 45) / 8))
    sleep 0.1
  done
  xdotool mouseup 3 keyup alt
  sleep 0.3
  settle
  set -- $(x_size)
  [ "$1" -gt 300 ] && [ "$2" -gt 45 ] || fail "openbox's drag left the window at $1 x $2"
  whole "dragged to 300 x 45 under openbox at $dpi dpi" "$dpi"
  close_window
done
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null

e2e_finish "qmhost show's window"
