#!/bin/sh
# The hisboard commands end to end: bin/qmhost runs qmhost.exe under wine,
# builds HisBoard.dat files from the CSV dialects in testdata/hisboard, and
# the dumps must list the same rows, sorted as the plug-in's model keeps
# them. Also: a query, sectors named by their codes, a bad CSV (exit 2,
# nothing written), a folder that cannot be made and a missing file (exit
# 1), with Unix and non-ASCII paths.
#
#   hisboard_e2e_test.sh QMHOST TESTDATA      (QMHOST_BUILD_DIR names the build tree)
set -u
qmhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2/hisboard" && pwd)
. "$(dirname "$0")/e2e_lib.sh"

# Each dialect: build, then the dump must be the expected sorted CSV.
for case in "index_members.csv index_members.dump.csv" \
            "own_members.csv own_members.dump.csv" \
            "instruments.txt instruments.dump.csv --sector 300"; do
  set -- $case
  csv=$1 expected=$2
  shift 2
  expect_run 0 "build $csv" "$qmhost" hisboard build "$data/$csv" "$work/$csv.dat" "$@"
  expect_stderr "build $csv" "wrote $work/$csv.dat:"
  expect_run 0 "dump $csv" "$qmhost" hisboard dump "$work/$csv.dat"
  expect_same "dump of $csv" "$data/$expected" "$work/out"
done

# A query through GetConstituents, the sector named by a sector code.
expect_run 0 "query" "$qmhost" hisboard query "$work/index_members.csv.dat" \
  --sector 881050 --date 2012-06-01
printf '000001\n600000\n' >"$work/want"
expect_same "query 881050 on 2012-06-01" "$work/want" "$work/out"
expect_stderr "query" "sector 1050 on 20120601: 2 members"

# Sectors named by the codes the host shows (880301), written into a data
# root whose folders do not exist yet: the plug-in's query by that code finds
# the members.
printf 'sector,code,first,last\n880301,600000,20100104,\n880301,000001,20100104,\n' >"$work/codes.csv"
history=$work/new-root/ANALYSE/Data/HisBoard/HisBoard.dat
expect_run 0 "build by sector code" "$qmhost" hisboard build "$work/codes.csv" "$history"
expect_run 0 "query by sector code" "$qmhost" hisboard query "$history" --sector 880301 --date 20230926
printf '000001\n600000\n' >"$work/want"
expect_same "query 880301" "$work/want" "$work/out"
# Two codes of one number, and a code that no query reaches: exit 2.
printf 'sector,code,first,last\n880301,600000,20100104,\n990301,000001,20100104,\n' >"$work/clash.csv"
expect_run 2 "two codes of one number" "$qmhost" hisboard build "$work/clash.csv" "$work/clash.dat"
expect_stderr "two codes of one number" "$work/clash.csv:3: sector codes '880301' (line 2) and '990301' both give the sector number 301"
printf 'sector,code,first,last\nBK,600000,20100104,\n' >"$work/never.csv"
expect_run 2 "a code no query reaches" "$qmhost" hisboard build "$work/never.csv" "$work/never.dat"
expect_stderr "a code no query reaches" "$work/never.csv:2: sector code 'BK' can never be queried"

# A folder in which nothing can be made (immutable, which stops root too;
# without write permission for others): the first folder that cannot be
# made is named with the system's reason, and so it is for the sample.
mkdir "$work/locked"
if { [ "$(id -u)" -eq 0 ] && chattr +i "$work/locked" 2>/dev/null; } ||
   { [ "$(id -u)" -ne 0 ] && chmod a-w "$work/locked"; }; then
  expect_run 1 "build under a locked folder" "$qmhost" hisboard build "$work/codes.csv" \
    "$work/locked/root/ANALYSE/HisBoard.dat"
  expect_stderr "build under a locked folder" "qmhost: $work/locked/root/ANALYSE/HisBoard.dat: cannot be written: the folder $work/locked/root cannot be made: Access denied"
  expect_run 1 "sample under a locked folder" "$qmhost" sample "$work/locked/demo/root" --stocks 10 --days 20 --sectors 1
  expect_stderr "sample under a locked folder" "qmhost: $work/locked/demo/root: cannot make its folders: the folder $work/locked/demo cannot be made: Access denied"
  chattr -i "$work/locked" 2>/dev/null || chmod u+w "$work/locked"
else
  echo "skipped: no folder can be locked on this system"
fi

# A folder with a Chinese name, given as a relative path.
mkdir "$work/板块"
(cd "$work" && "$qmhost" hisboard build "$data/own_members.csv" 板块/HisBoard.dat >out 2>err)
[ $? -eq 0 ] || fail "build into a relative Chinese path: $(cat "$work/err")"
expect_run 0 "dump from a Chinese path" "$qmhost" hisboard dump "$work/板块/HisBoard.dat"
expect_same "dump from a Chinese path" "$data/own_members.dump.csv" "$work/out"
expect_stderr "dump from a Chinese path" "$work/板块/HisBoard.dat: 0 sector records, 1 sector, 3 members"

# A bad CSV: every bad row with its line, exit 2, nothing written.
expect_run 2 "bad csv" "$qmhost" hisboard build "$data/bad_members.csv" "$work/bad.dat"
expect_stderr "bad csv" "$data/bad_members.csv:3: last date '2012-13-01' is not a date"
expect_stderr "bad csv" "$data/bad_members.csv:5: sector code '0' can never be queried"
[ -e "$work/bad.dat" ] && fail "bad csv: $work/bad.dat was written"

# A file that does not load: exit 1 and the reason.
# Control bytes in codes are refused, row and column named; bytes that are
# not text come back from the dump escaped, and dump -> build -> dump gives
# the same rows.
expect_run 2 "codes with control bytes" "$qmhost" hisboard build "$data/bad_codes.csv" "$work/codes.dat"
for line in 2 3 4; do
  expect_stderr "codes with control bytes" "$data/bad_codes.csv:$line: column 2: stock code holds the control byte"
done
[ -e "$work/codes.dat" ] && fail "codes with control bytes: a file was written"
expect_run 0 "escaped codes" "$qmhost" hisboard build "$data/escaped_codes.csv" "$work/escaped.dat"
expect_run 0 "dump escaped codes" "$qmhost" hisboard dump "$work/escaped.dat"
cp "$work/out" "$work/escaped.dump.csv"
expect_in "dump escaped codes" "$work/out" '1,A\x01B,20100101,20101231'
expect_in "dump escaped codes" "$work/out" '2,\xFF\x80,20100101,99991231'
expect_in "dump escaped codes" "$work/out" '3,\x20lead,20100104,20100105'
expect_in "dump escaped codes" "$work/out" '4,back\x5Cslash,20100101,20101231'
expect_in "dump escaped codes" "$work/out" '5,平安,20100101,20101231'
expect_run 0 "build the dump" "$qmhost" hisboard build "$work/escaped.dump.csv" "$work/again.dat"
cmp -s "$work/escaped.dat" "$work/again.dat" || fail "dump -> build: another file"

# A link at the name a save once used for its temporary file is neither
# followed nor replaced: the file it points to stays as it was.
echo "the user's own file" >"$work/user.txt"
cp "$work/user.txt" "$work/user.before"
ln -s "$work/user.txt" "$work/linked.dat.tmp"
expect_run 0 "build beside a link" "$qmhost" hisboard build "$data/own_members.csv" "$work/linked.dat"
cmp -s "$work/user.txt" "$work/user.before" || fail "build beside a link: the linked file changed"
[ -L "$work/linked.dat.tmp" ] || fail "build beside a link: the link was replaced"
cmp -s "$work/linked.dat" "$work/own_members.csv.dat" || fail "build beside a link: another file"

# Paths outside code page 936: a folder named with an emoji works for the
# files qmhost reads and writes, and messages show the path as given.
mkdir "$work/😀 folder"
expect_run 0 "build into an emoji folder" "$qmhost" hisboard build "$data/own_members.csv" \
  "$work/😀 folder/HisBoard.dat"
expect_stderr "build into an emoji folder" "wrote $work/😀 folder/HisBoard.dat: 3 membership records"
expect_run 0 "dump from an emoji folder" "$qmhost" hisboard dump "$work/😀 folder/HisBoard.dat"
expect_same "dump from an emoji folder" "$data/own_members.dump.csv" "$work/out"
expect_run 2 "a new file named with an emoji" "$qmhost" hisboard build "$data/own_members.csv" \
  "$work/😀 folder/new😀.dat"
expect_stderr "a new file named with an emoji" "qmhost: $work/😀 folder/new😀.dat: the path holds characters outside code page 936 (GBK)"

expect_run 1 "missing file" "$qmhost" hisboard dump "$work/none.dat"
expect_stderr "missing file" "qmhost: $work/none.dat: the file is missing"
printf '0326' >"$work/magic.dat"
expect_run 1 "bad magic" "$qmhost" hisboard dump "$work/magic.dat"
expect_stderr "bad magic" "bad magic"

e2e_finish "hisboard"
