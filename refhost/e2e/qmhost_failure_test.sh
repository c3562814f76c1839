#!/bin/sh
# qmhost ends with a documented exit code and one line on standard error
# when a command fails in a way it does not report itself: here memory runs
# out (QMHOST_ALLOCATION_LIMIT refuses every request above 100,000 bytes,
# and writing the sample needs larger ones).
#
#   qmhost_failure_test.sh QMHOST     (QMHOST: bin/qmhost of the source tree)
qmhost=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The same command succeeds with memory to spare.
"$qmhost" sample "$work/spare" --stocks 10 --days 200 >/dev/null 2>"$work/err" ||
  fail "sample without a limit: exit code $?"

QMHOST_ALLOCATION_LIMIT=100000 "$qmhost" sample "$work/short" --stocks 10 --days 2000 \
  >/dev/null 2>"$work/err"
code=$?
[ "$code" -eq 1 ] || fail "sample out of memory: exit code $code, expected 1"
printf 'qmhost: out of memory\n' >"$work/expected"
if ! cmp -s "$work/expected" "$work/err"; then
  fail "sample out of memory: standard error is not the one line"
  sed 's/^/  stderr: /' "$work/err" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "qmhost ends with exit code 1 and one line when memory runs out"
