#!/bin/sh
# qmhost ends with a documented exit code and one line on standard error
# when a command fails in a way it does not report itself: here memory runs
# out (QMHOST_ALLOCATION_LIMIT refuses every request above 100,000 bytes;
# writing the sample needs larger ones, and so does reading a quote file of
# 2,000 days).
#
#   qmhost_failure_test.sh QMHOST     (QMHOST: bin/qmhost of the source tree)
qmhost=$1
. "$(dirname "$0")/e2e_lib.sh"

# The same command succeeds with memory to spare.
expect_run 0 "sample without a limit" "$qmhost" sample "$work/spare" --stocks 10 --days 200

expect_run 1 "sample out of memory" env QMHOST_ALLOCATION_LIMIT=100000 \
  "$qmhost" sample "$work/short" --stocks 10 --days 2000
printf 'qmhost: out of memory\n' >"$work/expected"
expect_same "sample out of memory: standard error is the one line" "$work/expected" "$work/err"

# Memory that runs out while the quote files load on several threads ends
# the load once every thread stopped, with the same one line.
expect_run 0 "sample to load" "$qmhost" sample "$work/large" --stocks 16 --days 2000
expect_run 1 "info out of memory" env QMHOST_ALLOCATION_LIMIT=100000 \
  "$qmhost" info --root "$work/large"
expect_same "info out of memory: standard error is the one line" "$work/expected" "$work/err"

# With almost no memory even the output streams cannot get their buffers:
# still the one line.
expect_run 1 "help out of memory" env QMHOST_ALLOCATION_LIMIT=1000 "$qmhost" --help
expect_same "help out of memory: standard error is the one line" "$work/expected" "$work/err"

# A limit that is not a whole number of bytes is refused at start, before
# it could be read as 0 or 1 byte and end the command with "out of memory";
# K, M and G count 1024, 1024^2 and 1024^3 bytes.
for limit in abc 1e9 10KB -5; do
  expect_run 2 "limit $limit refused" env QMHOST_ALLOCATION_LIMIT=$limit "$qmhost" --help
  printf "qmhost: QMHOST_ALLOCATION_LIMIT '%s' is not a whole number of bytes (digits, optionally followed by K, M or G)\n" \
    "$limit" >"$work/expected"
  expect_same "limit $limit refused: standard error is the one line" "$work/expected" "$work/err"
done
expect_run 1 "info out of memory at 98K" env QMHOST_ALLOCATION_LIMIT=98K \
  "$qmhost" info --root "$work/large"
expect_run 0 "info with a limit of 1G" env QMHOST_ALLOCATION_LIMIT=1G "$qmhost" info --root "$work/large"

e2e_finish "qmhost out of memory"
