#!/bin/sh
# cmake/wine-run stops with a message, and starts no wine, when the locale
# zh_CN.UTF-8 is missing and cannot be compiled (here localedef fails).
#
#   wine_run_locale_test.sh WINE_RUN
wine_run=$1
if locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\{0,1\}8'; then
  echo "zh_CN.UTF-8 is installed on this system: nothing to check"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/localedef"
printf '#!/bin/sh\ntouch "%s/wine-started"\n' "$work" >"$work/bin/wine"
cp "$work/bin/wine" "$work/bin/wineboot"
chmod +x "$work/bin/localedef" "$work/bin/wine" "$work/bin/wineboot"

PATH="$work/bin:$PATH" QM_WINEPREFIX="$work/prefix" sh "$wine_run" program.exe 2>"$work/err"
code=$?
failures=0
if [ "$code" -eq 0 ]; then
  echo "FAIL: wine-run succeeded without the locale" >&2
  failures=1
fi
if ! grep -q 'zh_CN.UTF-8 is missing' "$work/err"; then
  echo "FAIL: wine-run did not say why it stopped" >&2
  sed 's/^/  stderr: /' "$work/err" >&2
  failures=1
fi
if [ -e "$work/wine-started" ]; then
  echo "FAIL: wine-run started wine without the locale" >&2
  failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "wine-run stops with a message when zh_CN.UTF-8 cannot be made"
