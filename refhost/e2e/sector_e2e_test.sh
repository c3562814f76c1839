#!/bin/sh
# The sector computations end to end: bin/qmhost runs qmhost.exe under
# wine on the sample with its defaults (qmhost sample).
#  - `compute` loads Quillmark.dll as the host does and prints all thirteen
#    outputs of a sector, one row per trading day; the volume total and the
#    price mean of one day are worked out again here from what `hisboard
#    query` and `series` print, without the plug-in's groups;
#  - `compute --all-sectors --threads 4` writes one file per sector, the
#    same bytes as one sector computed alone;
#  - `avgprice` prints the index of a sector; its first two values are
#    worked out again here (mean price, then mean change);
#  - on a small sample of its own: no saved parameters and none given stop
#    with exit 2; a PJGJParams.dat written here is used and named, and gives
#    the same index as the same options given.
#
#   sector_e2e_test.sh QMHOST      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=${QMHOST_BUILD_DIR:-$(dirname "$qmhost")/../build/win32}
sample=$build/sample-root
. "$(dirname "$0")/e2e_lib.sh"

# expect_near NAME GOT WANT: the two numbers agree to a relative 1e-6.
expect_near() {
  if ! awk -v g="$2" -v w="$3" 'BEGIN { d = g - w; if (d < 0) d = -d; m = w < 0 ? -w : w;
                                        exit !(d <= 1e-6 * m + 1e-9) }'; then
    fail "$1: $2, worked out $3"
  fi
}

# cell CSV ROW COLUMN: the cell of 1-based data row ROW under header COLUMN.
cell() {
  awk -F, -v row="$2" -v col="$3" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == col) c = i }
                                   NR == row + 1 { print $c }' "$1"
}

# stats SECTOR DATE FIELD: "count sum" of header FIELD of `series` on DATE
# over the members of SECTOR on DATE that have a bar that day.
stats() {
  "$qmhost" hisboard query "$sample/ANALYSE/Data/HisBoard/HisBoard.dat" --sector "$1" \
    --date "$2" 2>/dev/null >"$work/members"
  : >"$work/values"
  while read -r code; do
    "$qmhost" series --root "$sample" "$code" --from "$2" --to "$2" 2>/dev/null |
      cell /dev/stdin 1 "$3" >>"$work/values"
  done <"$work/members"
  awk 'NF { n++; s += $1 } END { printf "%d %.17g\n", n, s }' "$work/values"
}

# The sector whose values are worked out again (a few members: quick).
checked=880309

# compute on the sample with its defaults (made here on first use).
[ -d "$sample" ] || "$qmhost" sample "$sample" >/dev/null 2>&1 || fail "sample $sample"
expect_run 0 "compute" "$qmhost" compute --root "$sample" --sector 880301
cp "$work/out" "$work/880301.csv"
header='date,换手率中位数,算术平均换手率,流通盘中位数,算术平均流通盘,涨跌幅中位数,算术平均涨跌幅,成交量累计,成交额累计,增减仓中位数,算术平均增减仓,资金流向净额累计,股价中位数(5),股价平均数(5)'
[ "$(head -1 "$work/880301.csv")" = "$header" ] || fail "compute: header $(head -1 "$work/880301.csv")"
days=$(($(wc -l <"$sample/calendar.csv") - 1))
[ "$(($(wc -l <"$work/880301.csv") - 1))" -eq "$days" ] || fail "compute: not one row per day"
awk -F, 'NF != 14 { exit 1 }' "$work/880301.csv" || fail "compute: a row without 14 cells"
expect_in "compute" "$work/err" "880301: $days bars, 13 outputs"

day=$(sed -n 3p "$sample/calendar.csv")
[ "$(cell "$work/880301.csv" 2 date)" = "$day" ] || fail "compute: row 2 is not $day"
expect_run 0 "compute pricestat" "$qmhost" compute --root "$sample" --sector 880301 --group pricestat --param 7 \
  --from "$day" --to "$day"
expect_in "compute pricestat" "$work/out" "date,股价中位数(7),股价平均数(7)"
[ "$(wc -l <"$work/out")" -eq 2 ] || fail "compute --from/--to: not one row"

# Every sector on four threads: the same bytes as one sector alone.
expect_run 0 "compute --all-sectors" "$qmhost" compute --root "$sample" --all-sectors --out "$work/all" --threads 4
expect_in "compute --all-sectors" "$work/err" "wrote 20 sectors of $days bars, 13 outputs each, to $work/all in"
[ "$(ls "$work/all" | wc -l)" -eq 20 ] || fail "compute --all-sectors: not 20 files"
# Each file is what standard output gave, after the byte-order mark files begin with.
{ printf '\357\273\277'; cat "$work/880301.csv"; } >"$work/880301.bom.csv"
cmp -s "$work/all/880301.csv" "$work/880301.bom.csv" || fail "compute --all-sectors: 880301.csv differs"

# Day 2 of the calendar, worked out from the members' own bars.
set -- $(stats $checked "$day" volume)
[ "$1" -gt 0 ] || fail "no member of $checked traded on $day"
expect_near "成交量累计 of $checked on $day" "$(cell "$work/all/$checked.csv" 2 成交量累计)" "$2"

expect_run 2 "compute of an unknown sector" "$qmhost" compute --root "$sample" --sector 889999
expect_in "compute of an unknown sector" "$work/err" "qmhost: $sample/sectors.csv: no sector 889999"

# avgprice: the mean price on the first day, then the mean change of day 2.
first=$(sed -n 2p "$sample/calendar.csv")
expect_run 0 "avgprice" "$qmhost" avgprice --root "$sample" --sector $checked --date "$first" --price-coef 0 \
  --change-coef 0
cp "$work/out" "$work/index.csv"
[ "$(head -1 "$work/index.csv")" = "bar,date,value" ] || fail "avgprice: header"
[ "$(($(wc -l <"$work/index.csv") - 1))" -eq "$days" ] || fail "avgprice: not one row per day"
expect_in "avgprice" "$work/err" "$checked: $days bars, the index from bar 1 ($first) at"
# Bars are numbered from 1, as the chart window's caption counts them.
[ "$(sed -n '2p;$p' "$work/index.csv" | cut -d, -f1,2 | tr '\n' ' ')" = "1,$first $days,$(tail -n 1 "$sample/calendar.csv") " ] ||
  fail "avgprice: bar numbers $(sed -n '2p;$p' "$work/index.csv" | cut -d, -f1 | tr '\n' ' ')"
set -- $(stats $checked "$first" close)
v0=$(awk -v n="$1" -v s="$2" 'BEGIN { printf "%.17g", s / n }')
expect_near "avgprice bar 0" "$(cell "$work/index.csv" 1 value)" "$v0"
set -- $(stats $checked "$day" pct_chg)
v1=$(awk -v v="$(cell "$work/index.csv" 1 value)" -v n="$1" -v s="$2" \
  'BEGIN { printf "%.17g", v * (1 + s / n * 0.01) }')
expect_near "avgprice bar 1" "$(cell "$work/index.csv" 2 value)" "$v1"
[ -e "$sample/ANALYSE/Data/HisBoard/PJGJParams.dat" ] && fail "avgprice saved the options given"

# Saved parameters, on a small sample of this test's own.
expect_run 0 "sample" "$qmhost" sample "$work/small" --stocks 20 --days 40 --sectors 2
expect_run 2 "avgprice without parameters" "$qmhost" avgprice --root "$work/small" --sector 880302
expect_in "avgprice without parameters" "$work/err" \
  "qmhost: no saved parameters in $work/small/ANALYSE/Data/HisBoard/PJGJParams.dat: give --date, --price-coef and --change-coef"
start=$(sed -n 5p "$work/small/calendar.csv")
# 12 bytes, little-endian: the date, then the floats 0.5 (3F000000) and 0.25 (3E800000).
octal() { printf '\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
printf "$(octal "$start")$(octal 1056964608)$(octal 1048576000)" \
  >"$work/small/ANALYSE/Data/HisBoard/PJGJParams.dat"
# The plug-in saves the parameters again when it ends: a link at the name a
# save once used for its temporary file is neither followed nor replaced.
echo "the user's own file" >"$work/user.txt"
cp "$work/user.txt" "$work/user.before"
ln -s "$work/user.txt" "$work/small/ANALYSE/Data/HisBoard/PJGJParams.dat.tmp"
expect_run 0 "avgprice with saved parameters" "$qmhost" avgprice --root "$work/small" --sector 880302
cmp -s "$work/user.txt" "$work/user.before" || fail "avgprice: the linked file changed"
[ -L "$work/small/ANALYSE/Data/HisBoard/PJGJParams.dat.tmp" ] || fail "avgprice: the link was replaced"
cp "$work/out" "$work/saved.csv"
expect_in "avgprice with saved parameters" "$work/err" \
  "using the saved parameters of $work/small/ANALYSE/Data/HisBoard/PJGJParams.dat: --date $start --price-coef 0.5 --change-coef 0.25"
expect_run 0 "avgprice with the same options" "$qmhost" avgprice --root "$work/small" \
  --sector 880302 --date "$start" --price-coef 0.5 --change-coef 0.25
cmp -s "$work/out" "$work/saved.csv" || fail "avgprice: saved and given parameters differ"
[ "$(cell "$work/saved.csv" 1 value)" = 0 ] || fail "avgprice: a value before the initial date"
[ "$(cell "$work/saved.csv" 4 value)" != 0 ] || fail "avgprice: no value on the initial date"

e2e_finish "sector computations"
