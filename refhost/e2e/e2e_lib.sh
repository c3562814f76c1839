# Shared by the end-to-end scripts of qmhost (sourced, not run): a scratch
# folder removed at exit, a failure count, and the checks they make.
#
#   . "$(dirname "$0")/e2e_lib.sh"
#   ... checks ...
#   e2e_finish "what was checked"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_run CODE NAME COMMAND...: runs the command, keeps its output in
# $work/out and $work/err, and checks its exit code.
expect_run() {
  want=$1 name=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit code $got, expected $want"
    sed 's/^/  stderr: /' "$work/err" >&2
  fi
}

# expect_same NAME EXPECTED ACTUAL: the two files hold the same bytes.
expect_same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1: output differs"
    diff "$2" "$3" | sed 's/^/  /' >&2
  fi
}

# expect_in NAME FILE TEXT: FILE holds the line fragment TEXT.
expect_in() {
  if ! grep -qF -- "$3" "$2"; then
    fail "$1: lacks: $3"
    sed 's/^/  | /' "$2" | head -40 >&2
  fi
}

# expect_stderr NAME TEXT: standard error of the last run holds TEXT.
expect_stderr() {
  expect_in "$1" "$work/err" "$2"
}

# e2e_finish WHAT: exit 1 when a check failed, else say that all passed.
e2e_finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1 end to end: all checks passed"
}
