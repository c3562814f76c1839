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

e2e_finish "qmhost out of memory"
