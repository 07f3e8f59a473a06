#!/usr/bin/env bash
# Runs the test suite, the help-page examples and the torture table under
# gctorture (tests/testthat/test-gctorture.R) against a build of the package
# instrumented with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Only the package is instrumented: R itself is an ordinary build, so
# gcc's sanitizer runtimes are preloaded into the R process (they must come
# before every other library), and leak detection is off because R keeps its
# own allocations alive until exit on purpose. Reports go to log files as well
# as to stderr, so a report from a child process or from a test that catches
# the abort is still seen. Any report, or any failing test or example, fails
# the run, and so does a build whose shared object does not link libasan.
#
# A limit worth knowing: R hands out small vectors (up to 128 bytes) from its
# own page pools, so ASan sees an overrun only on a vector that R allocates
# with malloc, a longer one; tests where bounds matter use such lengths.
#
# The instrumented build goes to the asan flavour's library (tools/lib.sh).
tool=sanitizers
. "$(dirname "$0")/lib.sh"

# The runtimes come with gcc itself (libasan8, libubsan1 on Debian 12).
asan_rt=$(gcc -print-file-name=libasan.so)
ubsan_rt=$(gcc -print-file-name=libubsan.so)
if [ ! -e "$asan_rt" ] || [ ! -e "$ubsan_rt" ]; then
  apt_need "$tool" "libgcc-$(gcc -dumpversion | cut -d. -f1)-dev"
  asan_rt=$(gcc -print-file-name=libasan.so)
  ubsan_rt=$(gcc -print-file-name=libubsan.so)
fi
for rt in "$asan_rt" "$ubsan_rt"; do
  if [ ! -e "$rt" ]; then
    failed "sanitizer runtime $rt not found"
  fi
done
# Preload the real shared objects, not the linker scripts some toolchains ship.
asan_rt=$(readlink -f "$asan_rt")
ubsan_rt=$(readlink -f "$ubsan_rt")

work=$(mktemp -d)
trap '[ -n "${VELOTARPIN_KEEP:-}" ] || rm -rf "$work"' EXIT
logs="$work/logs"
mkdir -p "$logs"

# detect_leaks=0: R's own allocations outlive the process by design.
# abort_on_error=1 and halt_on_error=1: the first report ends the process,
# which then fails whatever was running.
# allocator_may_return_null=1: a request larger than the machine (a result of
# up to 2^52 elements) must fail as malloc does, with NULL, so that R raises
# its own allocation error, a path the tests take on purpose; ASan would
# otherwise abort there.
instrumented() {
  LD_PRELOAD="$asan_rt $ubsan_rt" \
    ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:abort_on_error=1:halt_on_error=1:log_path=$logs/asan:log_exe_name=0:strict_string_checks=1:detect_odr_violation=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan" \
    "$@"
}
# The build is checked before the suite runs on it. (ldd's output is read
# whole: under pipefail a `grep -q` that stops at its match fails the pipe.)
suite() {
  local so="$lib/velotarpin/libs/velotarpin.so" linked status=0
  linked=$(ldd "$so") || failed "ldd could not read $so"
  grep -q libasan <<<"$linked" || failed "the build is not instrumented: $so does not link libasan"
  echo "$tool: test suite"
  instrumented rscript "$@" >"$work/tests.out" 2>"$work/tests.err" || status=$?
  cat "$work/tests.out"
  [ "$status" -eq 0 ] || tail -n 50 "$work/tests.err" >&2
  return "$status"
}

# After the suite: the help pages' examples, and the torture table under
# gctorture with the sanitizers as well (its failure paths: restart jumps,
# failing bindings, nested calls, tortured, which the suite's plain run of it
# does not do); then every report counted.
after_suite() {
  local examples=0 name rd
  echo "$tool: help-page examples"
  mkdir -p "$work/ex"
  for rd in man/*.Rd; do
    name=$(basename "$rd" .Rd)
    rscript -e 'tools::Rd2ex(commandArgs(TRUE)[1], commandArgs(TRUE)[2], commentDontrun = TRUE, commentDonttest = FALSE)' \
      "$rd" "$work/ex/$name.R" </dev/null
    [ -s "$work/ex/$name.R" ] || continue
    examples=$((examples + 1))
    # Run where they were written, so that what an example leaves (a
    # graphics device's Rplots.pdf) stays out of the tree.
    if ! (cd "$work/ex" && instrumented rscript -e 'library(velotarpin); source(commandArgs(TRUE)[1], echo = TRUE, max.deparse.length = Inf)' \
      "$name.R") >"$work/ex/$name.out" 2>&1; then
      echo "$tool: example of $name failed:" >&2
      cat "$work/ex/$name.out" >&2
      suite_findings+=("the example of $name failed")
    fi
  done

  echo "$tool: gctorture cases"
  if ! NOT_CRAN=true VELOTARPIN_TEST_GCTORTURE=true instrumented rscript tools/run-tests.R tests/testthat '^gctorture$' \
    >"$work/gctorture.out" 2>&1; then
    cat "$work/gctorture.out" >&2
    suite_findings+=("the gctorture cases failed")
  fi
  count_reports
  detail="$reports reports, $examples help pages' examples and the gctorture cases run"
}

# A report may have reached stderr (a process that could not open its log) or
# a log file; count both. A log holding no report is shown, not counted: a
# refused oversized allocation leaves only ASan's "failed to allocate"
# warning.
count_reports() {
  pattern='ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|SUMMARY: (Address|UndefinedBehavior)Sanitizer'
  reports=0
  for f in "$logs"/*; do
    [ -e "$f" ] || continue
    if grep -Eq "$pattern" "$f"; then
      reports=$((reports + 1))
      echo "---- $f" >&2
    else
      echo "---- $f (no report)" >&2
    fi
    cat "$f" >&2
  done
  for f in "$work/tests.err" "$work"/ex/*.out "$work/gctorture.out"; do
    if [ -e "$f" ] && grep -Eq "$pattern" "$f"; then
      reports=$((reports + $(grep -Ec "$pattern" "$f")))
      echo "---- $f" >&2
      cat "$f" >&2
    fi
  done
  [ "$reports" -eq 0 ] || suite_findings+=("$reports sanitizer reports")
}

run_suite asan --runner suite --after after_suite

