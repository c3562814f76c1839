#!/bin/sh
# The Windows package on its own: unpacked into an empty folder, run under
# a wine prefix made for it alone, with nothing of the build tree in reach.
#
#   package_standalone_test.sh ZIP SOURCE_DIR OBJDUMP
#
# Both PE files import only DLLs that every Windows has; SHA256SUMS holds;
# qmhost.exe --version names the version, the commit and the library's
# version; qmhost.exe makes a sample data root and runs info, compute,
# avgprice and render on it with the package's own Quillmark.dll; and the
# quick start of README.txt works as written.
set -u
zip=$1 source=$2 objdump=$3
. "$source/refhost/e2e/e2e_lib.sh"

package=$(basename "$zip" .zip)
version=${package#Quillmark-}
version=${version%-win32}
python3 -m zipfile -e "$zip" "$work" || { echo "FAIL: cannot unpack $zip" >&2; exit 1; }
cd "$work/$package" || exit 1

# Windows system DLLs only (compared without regard to case).
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll advapi32.dll shell32.dll version.dll"
for pe in Quillmark.dll qmhost.exe; do
  for dll in $("$objdump" -p "$pe" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p'); do
    case " $allowed " in
      *" $(echo "$dll" | tr 'A-Z' 'a-z') "*) ;;
      *) fail "$pe imports $dll, which is not a Windows system DLL" ;;
    esac
  done
done
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match the files"

# A prefix of its own: no DLL or program of the build is installed there.
export QM_WINEPREFIX="$work/prefix"
run() { "$source/cmake/wine-run" ./qmhost.exe "$@"; }

expect_run 0 "--version" run --version
commit=$(git -C "$source" rev-parse HEAD 2>/dev/null || echo unknown)
expect_in "--version" "$work/out" "qmhost $version (commit $commit"
expect_in "--version" "$work/out" "Quillmark.dll $version (Z:$(pwd | tr / '\\')\\Quillmark.dll)"

expect_run 0 "sample" run sample root --stocks 40 --days 160 --sectors 3
start=$(sed -n 100p root/calendar.csv 2>/dev/null)

# info names the library it loaded: the package's own.
expect_run 0 "info" run info --root root
expect_in "info loads the package's library" "$work/out" "Z:$(pwd | tr / '\\')\\Quillmark.dll"

expect_run 0 "compute" run compute --root root --sector 880301 --out compute.csv
[ "$(wc -l <compute.csv 2>/dev/null || echo 0)" -eq 161 ] || fail "compute: expected a header and 160 rows"
expect_stderr "compute" "880301: 160 bars, 13 outputs"

expect_run 0 "avgprice" run avgprice --root root --sector 880301 --date "$start" \
  --price-coef 0.5 --change-coef 0.5 --out avgprice.csv
[ "$(wc -l <avgprice.csv 2>/dev/null || echo 0)" -gt 1 ] || fail "avgprice: no rows"

# render reads back the screen: a display of its own, whatever else runs.
# wine draws through the display of the program that started the prefix's
# server, so the server of the commands above ends first, and the one that
# render starts ends before its display goes.
WINEPREFIX="$QM_WINEPREFIX" wineserver -w 2>/dev/null
expect_run 0 "render" xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  '"$@"; code=$?; WINEPREFIX="$QM_WINEPREFIX" wineserver -w 2>/dev/null; exit $code' render \
  "$source/cmake/wine-run" ./qmhost.exe render --root root --sector 880301 --out pane.png \
  --date "$start" --price-coef 0.5 --change-coef 0.5
[ "$(head -c 8 pane.png 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "render: pane.png is not a PNG"

# The quick start of README.txt, step 5, followed to the letter in a folder
# of its own: its commands as they stand there (qmhost.exe run as above),
# which must compute sector 880301 with values that are not all 0 and
# render a pane with a curve.
mkdir quick
steps=$(tr -d '\r' <README.txt | sed -n '/^5\. /,/^6\. /p' | sed -n 's/^ *qmhost\.exe //p' | sort -u)
[ -n "$steps" ] || fail "README.txt: no quick start commands in step 5"
echo "$steps" | grep -q '^sample ' || fail "README.txt: the quick start makes no sample"
(
  cd quick || exit 1
  echo "$steps" | grep '^sample ' | while read -r words; do
    eval "set -- $words"
    "$source/cmake/wine-run" ../qmhost.exe "$@" >/dev/null 2>&1 || echo "FAIL: quick start: qmhost.exe $words"
  done
  echo "$steps" | grep '^compute ' | while read -r words; do
    eval "set -- $words"
    "$source/cmake/wine-run" ../qmhost.exe "$@" >compute.out 2>compute.err ||
      echo "FAIL: quick start: qmhost.exe $words: $(cat compute.err)"
    awk -F, 'NR > 1 { for (i = 2; i <= NF; i++) if ($i + 0 != 0) found = 1 } END { exit !found }' \
      compute.out || echo "FAIL: quick start: qmhost.exe $words gave only zeros"
  done
) >"$work/quick.fails"
while read -r line; do fail "${line#FAIL: }"; done <"$work/quick.fails"
render=$(echo "$steps" | grep '^render ')
[ -n "$render" ] || fail "README.txt: the quick start renders nothing"
WINEPREFIX="$QM_WINEPREFIX" wineserver -w 2>/dev/null
eval "set -- $render"
(cd quick && xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  '"$@"; code=$?; WINEPREFIX="$QM_WINEPREFIX" wineserver -w 2>/dev/null; exit $code' render \
  "$source/cmake/wine-run" ../qmhost.exe "$@" >/dev/null 2>"$work/quick.err") ||
  fail "quick start: qmhost.exe $render: $(cat "$work/quick.err")"
png=$(echo "$render" | sed -n 's/.*--out \([^ ]*\).*/\1/p')
python3 "$source/refhost/e2e/render_check.py" "quick/$png" colour 255 0 0 200 100000000 \
  2>"$work/check" || fail "quick start: the pane has no curve: $(cat "$work/check")"

e2e_finish "the package $package"
