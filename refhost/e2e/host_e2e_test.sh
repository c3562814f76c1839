#!/bin/sh
# The data side end to end: bin/qmhost runs qmhost.exe under wine, which
# loads Quillmark.dll as the host does.
#  - testdata/root (quote files in the three dialects, one with its own
#    money-flow columns) gets its HisBoard.dat from `hisboard build`; `series`
#    must print the expected bars for each dialect, in the host's units
#    (the tushare- and akshare-style lots and thousands converted), with the
#    field numbers and the derived money flows, and none of them with
#    --no-flow-outputs;
#  - `info` must show the plug-in starting, filing its groups and indicator
#    and shutting down with every series and output given back;
#  - each malformed file of testdata/bad stops with its file, line and
#    column, exit 2, and nothing under the root changes;
#  - `sample` writes a root that `info` loads, and `info` without --root
#    is refused, writing nothing beside the program.
#
#   host_e2e_test.sh QMHOST TESTDATA      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)
build=${QMHOST_BUILD_DIR:-$(dirname "$qmhost")/../build/win32}
. "$(dirname "$0")/e2e_lib.sh"

# A good root: the fixture plus its HisBoard.dat, built by the host's tool.
fresh_root() {
  rm -rf "$1"
  cp -r "$data/root" "$1"
  mkdir -p "$1/ANALYSE/Data/HisBoard"
  "$qmhost" hisboard build "$1/members.csv" "$1/ANALYSE/Data/HisBoard/HisBoard.dat" 2>/dev/null ||
    fail "hisboard build for $1"
}

root=$work/root
fresh_root "$root"

# series: each dialect, the field numbers, the money flows.
for code in 600519 300750 600000; do
  expect_run 0 "series $code" "$qmhost" series --root "$root" "$code"
  expect_same "series $code" "$data/root.expected/series_$code.csv" "$work/out"
done
expect_run 0 "series --no-flow-outputs" "$qmhost" series --root "$root" 000001 --no-flow-outputs
expect_same "series 000001 --no-flow-outputs" "$data/root.expected/series_000001_no_flow.csv" "$work/out"
expect_in "series --no-flow-outputs" "$work/err" "000001: 3 bars (no money-flow outputs)"
expect_run 2 "series of a member without quotes" "$qmhost" series --root "$root" 900901
expect_in "series 900901" "$work/err" "qmhost: $root/quotes/900901.csv: no such quote file"

# info: the root and what the plug-in filed.
expect_run 0 "info" "$qmhost" info --root "$root"
for line in "quotes        4 stocks, 13 bars, 20100104 to 20100107" \
            "sectors       2 in sectors.csv" \
            "              880301 有色金属" \
            "stages        50000 70000" \
            "Initialize    1 (services asked: 100, 45, 94)" \
            "categories    1 板块基础指标" \
            "groups        板块基本指标 (category 1 板块基础指标), 0 parameters, 11 indicators" \
            "indicators    平均股价 [PJGJ] (category 2 平均股价)" \
            "outputs       1001 换手率中位数" \
            "shutdown      released 2 groups, 1 indicator and the plug-in; 0 series holds open, 0 outputs still registered"; do
  expect_in "info" "$work/out" "$line"
done
expect_run 0 "info --no-flow-outputs" "$qmhost" info --root "$root" --no-flow-outputs --from 20100105
expect_in "info --from" "$work/out" "3 days within --from/--to"

# Bad input: file, line and column; exit 2; nothing under the root changes.
for case in "quotes/600519.csv number.csv :2:3: column 'close': 'x2' is not a number" \
            "quotes/600519.csv short_row.csv :3:3: the row has 2 cells, the header 3" \
            "quotes/600519.csv repeated_date.csv :3:1: date 20100104 repeated (first on line 2)" \
            "sectors.csv sectors_short.csv :3:2: expected 2 cells (code,name), found 1" \
            "calendar.csv calendar_repeated.csv :4:1: date 20100104 repeated (first on line 2)" \
            "quotes/600519.csv long_cell.csv :2:3: column 'close': '9999999999999999999999999999999999999999...' is not a number"; do
  target=${case%% *}
  rest=${case#* }
  fixture=${rest%% *}
  message=${rest#* }
  bad=$work/bad
  fresh_root "$bad"
  cp "$data/bad/$fixture" "$bad/$target"
  (cd "$bad" && find . -type f -exec cksum {} + | sort) >"$work/before"
  expect_run 2 "bad $fixture" "$qmhost" info --root "$bad"
  expect_in "bad $fixture" "$work/err" "qmhost: $bad/$target$message"
  [ -s "$work/out" ] && fail "bad $fixture: printed to stdout"
  (cd "$bad" && find . -type f -exec cksum {} + | sort) >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "bad $fixture: the root changed"
done
# A line of more than 1 MB is refused with its line, and so is a header of
# one; a file of CR-only line ends reads as the same rows as with LF.
bad=$work/bad
fresh_root "$bad"
{ echo "date,open,close"; echo "20100104,1,2"; head -c 1100000 /dev/zero | tr '\0' 7; echo; } \
  >"$bad/quotes/600519.csv"
expect_run 2 "a long line" "$qmhost" info --root "$bad"
expect_in "a long line" "$work/err" "qmhost: $bad/quotes/600519.csv:3: the line is longer than 1048576 bytes (1 MB)"
[ "$(wc -c <"$work/err")" -lt 1000 ] || fail "a long line: a long message"
{ head -c 1100000 /dev/zero | tr '\0' d; echo; } >"$bad/quotes/600519.csv"
expect_run 2 "a long header" "$qmhost" info --root "$bad"
expect_in "a long header" "$work/err" "qmhost: $bad/quotes/600519.csv:1: the line is longer than 1048576 bytes (1 MB)"
fresh_root "$bad"
expect_run 0 "LF line ends" "$qmhost" series --root "$bad" 600519
cp "$work/out" "$work/lf.csv"
tr '\n' '\r' <"$data/root/quotes/600519.csv" >"$bad/quotes/600519.csv"
expect_run 0 "CR-only line ends" "$qmhost" series --root "$bad" 600519
expect_same "CR-only line ends" "$work/lf.csv" "$work/out"
[ "$(wc -l <"$work/out")" -gt 1 ] || fail "CR-only line ends: no bars"

# Sector codes that cannot name a file: refused with their lines, nothing written.
fresh_root "$bad"
cp "$data/bad/sectors_paths.csv" "$bad/sectors.csv"
expect_run 2 "codes as file names" "$qmhost" compute --root "$bad" --all-sectors --out "$work/sectors/out"
expect_in "codes as file names" "$work/err" "qmhost: $bad/sectors.csv:3:1: sector code '../../../x0301': the file name '../../../x0301.csv' holds a path separator"
expect_in "codes as file names" "$work/err" "qmhost: $bad/sectors.csv:4:1: sector code 'x*y0303': the file name 'x*y0303.csv' holds '*', which file systems refuse"
[ -e "$work/sectors" ] && fail "codes as file names: something was written"

# A data root that GBK cannot hold is refused: the plug-in receives it as GBK.
fresh_root "$work/😀 root"
expect_run 2 "an emoji root" "$qmhost" info --root "$work/😀 root"
expect_stderr "an emoji root" "qmhost: $work/😀 root: the data root holds characters outside code page 936 (GBK), in which the plug-in receives it"
expect_run 0 "compute --out into an emoji folder" "$qmhost" compute --root "$root" --sector 880301 \
  --out "$work/😀 root/880301.csv"
expect_stderr "compute --out into an emoji folder" "to $work/😀 root/880301.csv"
[ -s "$work/😀 root/880301.csv" ] || fail "compute --out into an emoji folder: no file"

expect_run 2 "missing root" "$qmhost" series --root "$work/nowhere" 600000
expect_in "missing root" "$work/err" "qmhost: $work/nowhere: the data root does not exist or is not a folder"

# sample, then info on it.
expect_run 0 "sample" "$qmhost" sample "$work/sample" --stocks 30 --days 60 --sectors 4 --seed 3
expect_in "sample" "$work/err" "wrote $work/sample: 30 stocks, 60 days, 4 sectors (seed 3)"
expect_run 0 "info on the sample" "$qmhost" info --root "$work/sample"
expect_in "info on the sample" "$work/out" "quotes        30 stocks"
expect_in "info on the sample" "$work/out" "0 series holds open, 0 outputs still registered"
expect_run 2 "sample into an existing folder" "$qmhost" sample "$work/sample"
# A plug-in library that is missing, or no 32-bit Windows DLL, is named with
# what the loader's code means.
expect_run 1 "info with a missing library" "$qmhost" info --root "$root" --dll "$work/none.dll"
expect_stderr "info with a missing library" "none.dll: no such file (error 126)"
printf 'MZ not a library' >"$work/text.dll"
expect_run 1 "info with a library that is no DLL" "$qmhost" info --root "$root" --dll "$work/text.dll"
expect_stderr "info with a library that is no DLL" "text.dll: not a 32-bit Windows DLL"
# Without --root nothing is loaded, and nothing is written beside the
# program.
before=$(ls "$build")
expect_run 2 "info without --root" "$qmhost" info
expect_stderr "info without --root" "no data root: give --root DIR (qmhost sample DIR writes a sample data root)"
[ "$(ls "$build")" = "$before" ] || fail "info without --root wrote beside the program"

e2e_finish "data side"
