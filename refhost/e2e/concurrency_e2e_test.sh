#!/bin/sh
# Concurrent qmhost commands on one build tree and one data root: a dozen
# `avgprice` runs at once, round after round, each loading the saved
# parameters as the plug-in does at Initialize and saving them again when
# it ends. Every run must find the parameters (a reader never sees the file
# missing, short or locked while another run replaces it), and the file
# must hold the same 12 bytes at the end. Meanwhile `compute` writes the
# same output file from several processes: it must end whole.
#
#   concurrency_e2e_test.sh QMHOST      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/e2e_lib.sh"

processes=12
rounds=10
root=$work/root
expect_run 0 "sample" "$qmhost" sample "$root" --stocks 20 --days 40 --sectors 2
params=$root/ANALYSE/Data/HisBoard/PJGJParams.dat
start=$(sed -n 5p "$root/calendar.csv")
# 12 bytes, little-endian: the date, then the floats 0.5 (3F000000) and 0.25 (3E800000).
octal() { printf '\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
printf "$(octal "$start")$(octal 1056964608)$(octal 1048576000)" >"$params"
cp "$params" "$work/params.saved"
expect_run 0 "compute alone" "$qmhost" compute --root "$root" --sector 880302
# The file --out writes: the byte-order mark, then what standard output gave.
{ printf '\357\273\277'; cat "$work/out"; } >"$work/compute.alone"

round=1
while [ "$round" -le "$rounds" ]; do
  i=1
  while [ "$i" -le "$processes" ]; do
    if [ $((i % 4)) -eq 0 ]; then
      "$qmhost" compute --root "$root" --sector 880302 --out "$work/shared.csv" \
        >"$work/out.$i" 2>"$work/err.$i" &
    else
      "$qmhost" avgprice --root "$root" --sector 880302 >"$work/out.$i" 2>"$work/err.$i" &
    fi
    i=$((i + 1))
  done
  wait
  i=1
  while [ "$i" -le "$processes" ]; do
    if ! grep -q "^880302: " "$work/err.$i"; then
      fail "round $round, process $i did not finish its work"
      sed 's/^/  stderr: /' "$work/err.$i" >&2
    fi
    if grep -q "no saved parameters" "$work/err.$i"; then
      fail "round $round, process $i saw no saved parameters"
    fi
    i=$((i + 1))
  done
  cmp -s "$params" "$work/params.saved" || fail "round $round: PJGJParams.dat changed"
  cmp -s "$work/shared.csv" "$work/compute.alone" || fail "round $round: compute --out not whole"
  round=$((round + 1))
done
leftover=$(ls -a "$root/ANALYSE/Data/HisBoard" "$work" | grep -c '\.tmp$')
[ "$leftover" -eq 0 ] || fail "$leftover temporary files left"
e2e_finish "$((processes * rounds)) concurrent qmhost runs"
