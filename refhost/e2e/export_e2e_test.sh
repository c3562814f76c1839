#!/bin/sh
# The export cases end to end: every case of testdata/exports/cases.txt (a
# fixture root shaped as a market-data export writes it, a command, the
# exit code and the value or message it must give) through bin/qmhost,
# which runs qmhost.exe under wine and loads Quillmark.dll as the host does.
# The same table runs in one process in refhost_cli_tests.
#
#   export_e2e_test.sh QMHOST TESTDATA      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$(cd "$2/exports" && pwd)
. "$(dirname "$0")/e2e_lib.sh"

# Each fixture root copied once, its HisBoard.dat built by the host's tool
# (or, for a damaged history, the fixture's HisBoard.dat put in place).
prepare_root() {
  if [ ! -d "$work/$1" ]; then
    cp -r "$cases/$1" "$work/$1"
    if [ -f "$work/$1/HisBoard.dat" ]; then
      mkdir -p "$work/$1/ANALYSE/Data/HisBoard"
      mv "$work/$1/HisBoard.dat" "$work/$1/ANALYSE/Data/HisBoard/HisBoard.dat"
    fi
    if [ -f "$work/$1/members.csv" ]; then
      mkdir -p "$work/$1/ANALYSE/Data/HisBoard"
      "$qmhost" hisboard build "$work/$1/members.csv" \
        "$work/$1/ANALYSE/Data/HisBoard/HisBoard.dat" 2>/dev/null || fail "hisboard build for $1"
    fi
  fi
}

# cell_of FILE DATE COLUMN: the CSV cell of row DATE under header COLUMN.
cell_of() {
  awk -F, -v key="$2" -v column="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == column) at = i; next }
    $1 == key && at { print $at; found = 1; exit }
    END { if (!found) print "(none)" }' "$1"
}

# same_cell GOT EXPECTED: the same text, or the same 32-bit float when both
# are numbers (the CSV holds each value in its fewest digits).
same_cell() {
  [ "$1" = "$2" ] && return 0
  python3 -c 'import struct, sys
try:
    a, b = (struct.pack("<f", float(v)) for v in sys.argv[1:3])
except (ValueError, OverflowError):
    sys.exit(1)
sys.exit(a != b)' "$1" "$2"
}

set -f  # the commands' words are not patterns
count=0
while IFS= read -r line; do
  case $line in '#'* | '') continue ;; esac
  name=$(printf '%s' "$line" | awk -F' [|] ' '{print $1}')
  root=$(printf '%s' "$line" | awk -F' [|] ' '{print $2}')
  code=$(printf '%s' "$line" | awk -F' [|] ' '{print $3}')
  check=$(printf '%s' "$line" | awk -F' [|] ' '{print $4}')
  command=$(printf '%s' "$line" | awk -F' [|] ' '{print $5}')
  prepare_root "$root"
  words=$(printf '%s' "$command" | sed "s|ROOT|$work/$root|g")
  # shellcheck disable=SC2086  # split into the command's words on purpose
  expect_run "$code" "$name" "$qmhost" $words
  # One or more checks, joined by " && ".
  checks=$check
  while [ -n "$checks" ]; do
    case $checks in
      *' && '*) one=${checks%% && *} checks=${checks#* && } ;;
      *) one=$checks checks= ;;
    esac
    text=$(printf '%s' "${one#*:}" | sed "s|ROOT|$work/$root|g")
    case $one in
      out:*) expect_in "$name" "$work/out" "$text" ;;
      err:*) expect_in "$name" "$work/err" "$text" ;;
      noerr:*) grep -qF -- "$text" "$work/err" && fail "$name: standard error holds: $text" ;;
      quiet:*)
        [ -s "$work/out" ] && fail "$name: wrote to standard output"
        expect_in "$name" "$work/err" "$text" ;;
      cell:*)
        key=${text%%,*} rest=${text#*,}
        got=$(cell_of "$work/out" "$key" "${rest%%=*}")
        same_cell "$got" "${rest#*=}" || fail "$name: ${rest%%=*} on $key is $got, expected ${rest#*=}" ;;
      same:*)
        # The same command on the twin root TEXT must print the same bytes;
        # the first run's output stays for the checks after this one.
        prepare_root "$text"
        cp "$work/out" "$work/out.first"
        cp "$work/err" "$work/err.first"
        twin=$(printf '%s' "$command" | sed "s|ROOT|$work/$text|g")
        # shellcheck disable=SC2086  # split into the command's words on purpose
        expect_run "$code" "$name (on $text)" "$qmhost" $twin
        [ -s "$work/out.first" ] || fail "$name: no output"
        cmp -s "$work/out.first" "$work/out" || fail "$name: not the output of the same command on $text"
        mv "$work/out.first" "$work/out"
        mv "$work/err.first" "$work/err" ;;
      file:*) [ -f "$text" ] || fail "$name: no file $text" ;;
      nofile:*) [ -e "$text" ] && fail "$name: $text was written" ;;
      *) fail "$name: unknown check $one" ;;
    esac
  done
  count=$((count + 1))
done <"$cases/cases.txt"
[ "$count" -ge 40 ] || fail "only $count cases read"

e2e_finish "$count export cases"
