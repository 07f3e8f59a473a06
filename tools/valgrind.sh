#!/usr/bin/env bash
# Runs test files under valgrind's memcheck against an unoptimised build of
# the package (-O0 -g, so every read and write the source makes is one the
# machine makes, and reports name source lines). By default it runs the
# files that between them take every native routine down every path the
# whole suite takes it (each line and branch of src/ that the suite reaches,
# measured with gcov, file by file): the files every routine goes through,
#
#   gctorture           the torture table, run plainly (valgrind makes each
#                       collection far too slow for torture): every routine's
#                       allocating and failing paths, and the pattern
#                       routines' paths, direct and hashed counts both
#   chunk-size-range    k at the ends of its range, every routine
#   memory-failures     every allocation that can fail, failing (cheap: its
#                       failing calls run in fresh R processes, which
#                       valgrind does not follow, so what it checks here is
#                       the calling side; the torture table above has a
#                       result too large to allocate, under memcheck itself)
#
# and each routine's own, from its row of the routine table
# (tests/testthat/helper-routines.R, column valgrind). A routine that
# src/init.cpp registers, or an export NAMESPACE names, without a row there
# stops the run before it starts, and so does a routine whose row names no
# file. On two cores the list takes about 190 s (220 beside CI's other
# lane), the whole suite about 450.
# `--all`, or VELOTARPIN_VALGRIND_ALL=true, runs the whole suite instead; an
# argument that is not --all is a testthat filter (an extended regular
# expression on file names without "test-" and ".R") for a run of your own.
#
# R itself is an ordinary build; a report that comes from R's own code would
# be suppressed in tools/valgrind.supp, each entry with its reason (a report
# naming velotarpin.so is always the package's to fix). Any other memcheck
# error fails the run (--error-exitcode), and so does a failing test or a
# listed file that is not there. Leaks are not checked here: R keeps its heap
# until exit by design, and tools/soak.sh checks the package's own memory use.
# The build goes to the valgrind flavour's library (tools/lib.sh).
tool=valgrind
. "$(dirname "$0")/lib.sh"

files=(gctorture chunk-size-range memory-failures)
listed=$(rscript -e '
  sys.source("tests/testthat/helper-routines.R", envir = globalenv())
  rows <- native_routines()
  stop_on_routine_gaps("tools/valgrind.sh",
    missing = rows$routine[rows$valgrind %in% c("", "-")],
    fix = "name the test files that take it down its paths in its row'"'"'s column valgrind",
    registered = routines_in_sources()$registered, exported = routines_in_sources()$exported
  )
  cat(unique(unlist(strsplit(rows$valgrind, ",", fixed = TRUE))), sep = "\n")
') || failed "the routine table does not hold every routine and export (above)"
while IFS= read -r f; do
  case " ${files[*]} " in *" $f "*) ;; *) files+=("$f") ;; esac
done <<<"$listed"
what="the listed files"
if [ "${1:-}" = --all ] || [ "${VELOTARPIN_VALGRIND_ALL:-}" = true ]; then
  filter=
  what="the whole suite"
elif [ -n "${1:-}" ]; then
  filter=$1
  what="files matching '$filter'"
else
  for f in "${files[@]}"; do
    [ -f "tests/testthat/test-$f.R" ] || failed "tests/testthat/test-$f.R, on the list, is not there"
  done
  filter="^($(IFS='|'; echo "${files[*]}"))\$"
fi

command -v valgrind >/dev/null 2>&1 || apt_need "$tool" valgrind

work=$(mktemp -d)
trap '[ -n "${VELOTARPIN_KEEP:-}" ] || rm -rf "$work"' EXIT
log="$work/valgrind.log"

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
  --log-file="$log"
)
under_valgrind() { # tools/run-tests.R ARGS...
  echo "$tool: $what"
  local script=$1
  shift
  R -d "valgrind ${vg_opts[*]}" "${r_opts[@]}" -f "$script" --args "$@" </dev/null 2>&1
}

# The log ends with memcheck's summary, which must say 0 errors.
read_log() {
  local errors suppressed
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" 2>/dev/null | tail -n 1)
  if [ -z "$errors" ]; then
    [ ! -e "$log" ] || tail -n 40 "$log" >&2
    suite_findings+=("no memcheck summary in $(basename "$log")")
    return 0
  fi
  [ "$errors" -eq 0 ] || {
    cat "$log" >&2
    suite_findings+=("$errors memcheck errors")
  }
  suppressed=$(sed -n 's/.*ERROR SUMMARY: .* (suppressed: \([0-9]*\) from.*/\1/p' "$log" | tail -n 1)
  detail="$errors errors, ${suppressed:-0} suppressed from R itself, over $what"
}

run_suite valgrind ${filter:+--filter "$filter"} --runner under_valgrind --after read_log
