#!/usr/bin/env bash
# Runs the test suite: installs what is missing, builds the package into its
# private library (see tools/lib.sh) when anything that goes into it has
# changed, runs tests/testthat against it and ends with the line
# "N passed, N failed, N skipped". Every file runs, whatever fails; a run
# that stopped early (R died or was killed) ends with the counts so far and
# "stopped early, in FILE". Exits non-zero on any failure.
#
# Usage: bash tools/test.sh [FILTER]
#   FILTER runs only the test files it matches, as testthat's `filter`: an
#   extended regular expression on the file names without "test-" and ".R"
#   (`bash tools/test.sh compress-rows` runs test-compress-rows.R,
#   `bash tools/test.sh 'rows|patterns'` every file with either in its name).
#   --help prints this.
# VELOTARPIN_TEST_LONG=true adds the long-vector tests
# (tests/testthat/test-long-vectors.R, whose skip message says how much memory
# they need).
case ${1:-} in
  -h | --help)
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
  -*)
    echo "test: unknown option $1 (bash tools/test.sh --help)" >&2
    exit 2
    ;;
esac
[ "$#" -le 1 ] || {
  echo "test: at most one filter (bash tools/test.sh --help)" >&2
  exit 2
}
filter=${1:-}
tool='test'
. "$(dirname "$0")/lib.sh"

run_suite plain ${filter:+--filter "$filter"} --closing-line
