#!/usr/bin/env bash
# Runs the test suite (the torture table of test-gctorture.R included, run
# plainly: valgrind makes each collection far too slow for torture) under
# valgrind's memcheck against an unoptimised build of the package (-O0 -g, so
# every read and write the source makes is one the machine makes, and reports
# name source lines). The cases run untortured (--plain), in a process of
# their own: torture under valgrind would take hours.
#
# R itself is an ordinary build; a report that comes from R's own code would
# be suppressed in tools/valgrind.supp, each entry with its reason (a report
# naming velotarpin.so is always the package's to fix). Any other memcheck
# error fails the run (--error-exitcode), and so does a failing test. Leaks
# are not checked here: R keeps its heap until exit by design, and
# tools/soak.sh checks the package's own memory use.
#
# Usage: tools/valgrind.sh [testthat dir] [filter]
#   filter: an extended regular expression on test file names without "test-"
#   and ".R" (as testthat's `filter`), for a reduced run; the environment
#   variable VELOTARPIN_VALGRIND_FILTER does the same, and
#   VELOTARPIN_VALGRIND_SKIP leaves out the files that match it instead (so
#   files added later are still run), for instance the query's files:
#     VELOTARPIN_VALGRIND_SKIP='^check-active-' bash tools/valgrind.sh
# The build goes to the valgrind flavour's library (tools/lib.sh).
tool=valgrind
. "$(dirname "$0")/lib.sh"
tests="${1:-tests/testthat}"
filter="${2:-${VELOTARPIN_VALGRIND_FILTER:-}}"
skip="${VELOTARPIN_VALGRIND_SKIP:-}"

setup

command -v valgrind >/dev/null 2>&1 || bash tools/apt-install.sh valgrind valgrind

work=$(mktemp -d)
trap '[ -n "${VELOTARPIN_KEEP:-}" ] || rm -rf "$work"' EXIT

use_build valgrind

# A reduced run copies the helpers and the matching test files into a
# directory of their own, so the same runner (tools/run-tests.R) serves both.
if [ -n "$filter" ] || [ -n "$skip" ]; then
  mkdir "$work/tests"
  cp "$tests"/helper*.R "$tests"/setup*.R "$work/tests/" 2>/dev/null || true
  for f in "$tests"/test*.R; do
    name=$(basename "$f" .R)
    name=${name#test-}
    name=${name#test_}
    if [ -n "$filter" ] && ! echo "$name" | grep -Eq -- "$filter"; then
      continue
    fi
    if [ -n "$skip" ] && echo "$name" | grep -Eq -- "$skip"; then
      continue
    fi
    cp "$f" "$work/tests/"
  done
  if ! ls "$work/tests"/test*.R >/dev/null 2>&1; then
    failed "no test file left by filter '$filter', skip '$skip'"
  fi
  tests="$work/tests"
fi

# R re-executes itself (the R shell script, then its binary) and spawns helper
# processes; --trace-children=no keeps valgrind on the R binary alone, and the
# tests that start a fresh R run it natively.
vg_opts=(
  --tool=memcheck
  --error-exitcode=1
  --leak-check=no
  --track-origins=yes
  --num-callers=30
  --suppressions="$PWD/tools/valgrind.supp"
  --log-file="$work/valgrind.log"
)
echo "$tool: test suite ($tests${filter:+, files matching '$filter'}${skip:+, leaving out '$skip'})"
status=0
R -d "valgrind ${vg_opts[*]}" "${r_opts[@]}" -f tools/run-tests.R --args "$tests" \
  >"$work/tests.out" 2>&1 </dev/null || status=$?
cat "$work/tests.out"

summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$work/tests.out" | tail -n 1 || true)
passed=$(echo "$summary" | sed -n 's/^\([0-9]*\) passed.*/\1/p')
# The log ends with memcheck's summary, which must say 0 errors.
log="$work/valgrind.log"
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" 2>/dev/null | tail -n 1)
if [ -z "$errors" ]; then
  [ -e "$log" ] && tail -n 40 "$log" >&2
  failed "no memcheck summary in $(basename "$log"); exit status $status"
fi
[ "$errors" -eq 0 ] || cat "$log" >&2
suppressed=$(sed -n 's/.*ERROR SUMMARY: .* (suppressed: \([0-9]*\) from.*/\1/p' "$log" | tail -n 1)
suppressed=${suppressed:-0}
if [ -z "$passed" ] || [ "$status" -ne 0 ] || [ "$errors" -ne 0 ]; then
  failed "$errors errors, ${summary:-no test summary}, exit status $status"
fi
ok "0 errors, $suppressed suppressed from R itself, $passed passed${filter:+ in files matching '$filter'}${skip:+ without '$skip'}"
