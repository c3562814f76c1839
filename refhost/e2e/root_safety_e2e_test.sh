#!/bin/sh
# Nothing outside the data root is touched and no input is overwritten:
# a parameter file that is a link (to a file elsewhere, absolute or
# relative, or a second name of one) loses only its own name when the
# plug-in starts, never the file it names; an output that names an input
# of the root is refused before anything is written; a quote file that the
# host cannot name is skipped, not a failure of the root.
#
#   root_safety_e2e_test.sh QMHOST     (QMHOST: bin/qmhost of the source tree)
qmhost=$1
. "$(dirname "$0")/e2e_lib.sh"

expect_run 0 "sample" "$qmhost" sample "$work/root" --stocks 10 --days 40 --sectors 2
params=$work/root/ANALYSE/Data/HisBoard/PJGJParams.dat

# One row per kind of entry at the parameter file's name: how it is made
# (given the outside file's path) and whether the outside file must keep
# its bytes. The outside file is 5 bytes long, so the plug-in removes the
# entry at load.
for kind in absolute-link relative-link hard-link; do
  rm -f "$params"
  printf 'keep\n' >"$work/outside.txt"
  case $kind in
    absolute-link) ln -s "$work/outside.txt" "$params" ;;
    relative-link) ln -s ../../../../outside.txt "$params" ;;
    hard-link) ln "$work/outside.txt" "$params" ;;
  esac
  expect_run 0 "info with the parameter file a $kind" "$qmhost" info --root "$work/root"
  if [ "$(cat "$work/outside.txt" 2>/dev/null)" != keep ]; then
    fail "info with the parameter file a $kind: the file outside the root was changed or deleted"
  fi
  if [ -e "$params" ] || [ -L "$params" ]; then
    fail "info with the parameter file a $kind: the entry in the root stayed"
  fi
done

# A regular file of the wrong length in the root is removed; one of 12 bytes stays.
printf '13 bytes long' >"$params"
expect_run 0 "info with a 13-byte parameter file" "$qmhost" info --root "$work/root"
[ ! -e "$params" ] || fail "info with a 13-byte parameter file: the file stayed"
printf '12 bytes lon' >"$params"
expect_run 0 "info with a 12-byte parameter file" "$qmhost" info --root "$work/root"
[ "$(cat "$params")" = "12 bytes lon" ] || fail "info with a 12-byte parameter file: it changed"
ls "$work/root/ANALYSE/Data/HisBoard" | grep -q '\.tmp$' && fail "a temporary file was left"

# Outputs that are inputs, through the wrapper's drive Z: paths.
cp -r "$work/root" "$work/before"
for out in sectors.csv quotes/600000.csv ANALYSE/Data/HisBoard/HisBoard.dat; do
  expect_run 2 "compute --out $out" "$qmhost" compute --root "$work/root" --sector 880301 \
    --out "$work/root/$out"
  expect_stderr "compute --out $out" "nothing written"
done
expect_run 2 "render --out sectors.csv" "$qmhost" render --root "$work/root" --sector 880301 \
  --out "$work/root/sectors.csv" --date 20150105 --price-coef 0.5 --change-coef 0.5
expect_stderr "render --out sectors.csv" "render: --out $work/root/sectors.csv is the sector list"
expect_run 2 "compute --all-sectors --out quotes" "$qmhost" compute --root "$work/root" \
  --all-sectors --out "$work/root/quotes"
expect_stderr "compute --all-sectors --out quotes" "is the quote folder $work/root/quotes"
expect_run 2 "hisboard build CSV CSV" "$qmhost" hisboard build "$work/root/sectors.csv" \
  "$work/root/sectors.csv"
diff -r "$work/before" "$work/root" >/dev/null || fail "an input of the root changed"

# A quote file whose name GBK cannot hold is named (escaped) and skipped,
# or refused with --strict; it never stops the root.
printf 'date,close\n20150105,1\n' >"$work/root/quotes/notes😀.csv"
expect_run 0 "info with a quote file name GBK cannot hold" "$qmhost" info --root "$work/root"
expect_stderr "info with a quote file name GBK cannot hold" \
  'quotes: notes\xF0\x9F\x98\x80.csv: the host'"'"'s code page (GBK) cannot hold this file name'
expect_in "info with a quote file name GBK cannot hold" "$work/out" "10 stocks"
expect_run 2 "compute --strict with a quote file name GBK cannot hold" "$qmhost" compute \
  --root "$work/root" --sector 880301 --strict
expect_stderr "compute --strict with a quote file name GBK cannot hold" \
  'notes\xF0\x9F\x98\x80.csv: the host'"'"'s code page (GBK) cannot hold this file name, so the file cannot be opened (--strict)'
rm "$work/root/quotes/notes😀.csv"

# A sector history that is a pipe is not a file, and not missing either.
mv "$work/root/ANALYSE/Data/HisBoard/HisBoard.dat" "$work/HisBoard.dat"
mkfifo "$work/root/ANALYSE/Data/HisBoard/HisBoard.dat"
expect_run 0 "info with a pipe as HisBoard.dat" "$qmhost" info --root "$work/root"
expect_stderr "info with a pipe as HisBoard.dat" \
  "HisBoard.dat does not load (not a file: a pipe, a device or a dangling link stands at that path)"
rm "$work/root/ANALYSE/Data/HisBoard/HisBoard.dat"
mv "$work/HisBoard.dat" "$work/root/ANALYSE/Data/HisBoard/HisBoard.dat"

# A FIFO, a device or a folder where a root file is expected is refused by
# its kind (exit 2), and never read: a FIFO would wait for a writer for ever
# (hence the time limit), /dev/zero would never end.
for file in sectors.csv calendar.csv units.csv; do
  if [ -e "$work/root/$file" ]; then mv "$work/root/$file" "$work/kept.csv"; fi
  for kind in FIFO device folder; do
    case $kind in
      FIFO) mkfifo "$work/root/$file" ;;
      device) ln -s /dev/zero "$work/root/$file" ;;
      folder) mkdir "$work/root/$file" ;;
    esac
    expect_run 2 "info with $file a $kind" timeout 120 "$qmhost" info --root "$work/root"
    expect_stderr "info with $file a $kind" "$work/root/$file: not a regular file (a $kind)"
    rm -rf "$work/root/$file"
  done
  if [ -e "$work/kept.csv" ]; then mv "$work/kept.csv" "$work/root/$file"; fi
done
mkfifo "$work/root/quotes/600999.csv"
expect_run 2 "info with a FIFO among the quote files" timeout 120 "$qmhost" info --root "$work/root"
expect_stderr "info with a FIFO among the quote files" "$work/root/quotes/600999.csv: not a regular file (a FIFO)"
rm "$work/root/quotes/600999.csv"

e2e_finish "qmhost root safety"
