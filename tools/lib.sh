# shellcheck shell=bash
# Shared by the scripts under tools/ and by bench/run.sh; sourced, not run:
#
#   tool=NAME                      # the name the verdict lines carry
#   . "$(dirname "$0")/lib.sh"     # (or ../lib.sh, ../tools/lib.sh)
#
# It moves to the repository root and gives the scripts one way each to set
# up (setup), run apt-get (apt_need, apt_get, apt_update, apt_install, from
# tools/apt.sh: they wait for apt's and dpkg's locks), build (use_build), run
# R (rscript), run the test suite on a build (run_suite) and give the verdict
# (ok, failed). What a script may rely on and must do is its contract, in
# tools/README.md.
#
# R is whatever `R` and `Rscript` come first on PATH, so putting another R's
# bin/ first selects it. R runs with --no-init-file rather than --vanilla: the
# user's ~/.Renviron and R_LIBS_USER (say, an Rcpp already installed there)
# count, the user's ~/.Rprofile still does not.
#
# Build flavours: plain (R's own flags), asan (AddressSanitizer and
# UndefinedBehaviorSanitizer), valgrind (-O0 -g), debug (the flags
# devtools and pkgbuild compile with: -UNDEBUG -g -O0 -Wall -pedantic). Each
# builds into $VELOTARPIN_LIB when that is set, else into
# .lib/<flavour>-R<version>, so builds for different Rs and flavours sit side
# by side. The compiler's output of the build there is kept in
# $lib/.velotarpin-build.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
tool=${tool:-$(basename "$0" .sh)}

# With no locale set at all R falls back to C and warns about it, and
# non-ASCII output (codes of k >= 6, testthat's symbols) changes. A UTF-8
# locale that every glibc has keeps every run the same.
# (The list is read whole first: under pipefail, a `grep -q` that stops
# reading at its match would fail the pipe.)
if [ -z "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ]; then
  locales=$(locale -a 2>/dev/null || true)
  for l in C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8; do
    if grep -qx "$l" <<<"$locales"; then
      export LANG=$l
      break
    fi
  done
fi

ok() { echo "$tool: OK ($*)"; }
failed() {
  echo "$tool: FAILED ($*)"
  exit 1
}

rscript() { Rscript --no-init-file "$@"; }
# For `R -f`/`R -d` runs (valgrind), the options Rscript implies.
# shellcheck disable=SC2034 # for the scripts that source this file
r_opts=(--no-echo --no-restore --no-save --no-init-file)

# shellcheck disable=SC2120 # the scripts name the packages they need, run_suite none
setup() { bash "$root/tools/setup.sh" "$@"; }

. "$root/tools/apt.sh"

# The one writer of a flavour's compiler flags: a Makevars file for
# R_MAKEVARS_USER. The flags reach every C++ standard R may pick (CXX,
# CXX11 ... CXX26) and, for the sanitizers, the link of the shared object so
# that it depends on their runtimes. -O1 keeps sanitizer stacks readable while
# still being a realistic build; -O0 makes every read and write in the source
# one that valgrind sees. The debug flags are pkgbuild's for
# `devtools::load_all()` and `devtools::test()`: -UNDEBUG (after R's own
# -DNDEBUG) turns on the assertions in Rcpp's headers, as a contributor's
# build has them. Nothing is written for the plain build, which keeps R's
# flags and the user's own Makevars.
sanitizer_flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
write_makevars() { # flavour file
  local flags link=
  case $1 in
    plain) return 0 ;;
    asan) flags="-g -O1 $sanitizer_flags" link=$sanitizer_flags ;;
    valgrind) flags="-g -O0" ;;
    debug) flags="-UNDEBUG -g -O0 -Wall -pedantic" ;;
    *) failed "unknown build flavour '$1'" ;;
  esac
  {
    for v in CFLAGS CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS CXX20FLAGS CXX23FLAGS CXX26FLAGS; do
      echo "$v = $flags"
    done
    [ -z "$link" ] || echo "LDFLAGS = $link"
  } >"$2"
}

# What R is in use: its version, home, and the Rcpp it sees (one R start).
r_identity() {
  rscript -e 'cat(format(getRversion()), R.version.string, R.home(),
    tryCatch(c(format(packageVersion("Rcpp")), system.file(package = "Rcpp")),
      error = function(e) "no-Rcpp"), sep = "\n")'
}

# The C++ sources that tools/lint.sh checks (and with --fix formats).
# shellcheck disable=SC2034 # for the scripts that source this file
cpp_sources=(src/*.cpp)
# shellcheck disable=SC2034
cpp_headers=(src/*.h src/kernels/*.h)

# Suggested packages that come from Debian alone, for Debian's R: vdiffr,
# which compares the pictures with the snapshots recorded on that R (another
# R, or a vdiffr from CRAN, may draw them otherwise). Anywhere else they are
# missing, their tests skip, and tools/check.sh lets R CMD check run without
# them.
# shellcheck disable=SC2034 # for the scripts that source this file
debian_only_pkgs=(vdiffr)

# What goes into the package as installed; NEWS.md too, so news() finds it,
# and inst/ (CITATION, for citation()).
package_files=(DESCRIPTION NAMESPACE LICENSE NEWS.md R src man inst)

# Sets `lib` to the flavour's library, builds the package there unless the
# stamp left by the last build there matches (sources, R, Rcpp and flags),
# and puts the library first in R_LIBS. Compiler output is shown only when the
# build fails, and kept in the library (see above) for the tools that read
# the warnings. The build runs in a temporary copy of the sources, so the work
# tree gets no object files; a lock keeps two runs from building into the same
# library at once.
use_build() { # flavour
  local flavour=$1 id version
  id=$(r_identity)
  version=$(head -n 1 <<<"$id")
  lib=${VELOTARPIN_LIB:-$root/.lib/$flavour-R$version}
  mkdir -p "$lib"
  (
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    write_makevars "$flavour" "$tmp/Makevars"
    makevars=${R_MAKEVARS_USER:-$HOME/.R/Makevars}
    [ -f "$tmp/Makevars" ] && makevars=$tmp/Makevars
    {
      echo "flavour: $flavour"
      echo "R and Rcpp:" $id
      echo "flags: $(cat "$makevars" 2>/dev/null | cksum)"
      echo "sources: $(find "${package_files[@]}" -type f ! -name '*.o' ! -name '*.so' ! -name '*.dll' -print0 2>/dev/null |
        LC_ALL=C sort -z | xargs -0 cksum | cksum)"
    } >"$tmp/stamp"
    if command -v flock >/dev/null 2>&1; then
      exec 9>"$lib/.velotarpin-lock"
      flock 9
    fi
    if [ -f "$lib/velotarpin/DESCRIPTION" ] && cmp -s "$tmp/stamp" "$lib/.velotarpin-stamp"; then
      echo "$tool: velotarpin ($flavour) up to date in $lib"
      exit 0
    fi
    echo "$tool: building velotarpin ($flavour) into $lib"
    rm -f "$lib/.velotarpin-stamp"
    mkdir "$tmp/velotarpin"
    for f in "${package_files[@]}"; do
      [ ! -e "$f" ] || cp -R "$f" "$tmp/velotarpin/"
    done
    rm -f "$tmp"/velotarpin/src/*.o "$tmp"/velotarpin/src/*.so "$tmp"/velotarpin/src/*.dll
    if [ -f "$tmp/Makevars" ]; then
      export R_MAKEVARS_USER=$tmp/Makevars
    fi
    if ! R CMD INSTALL --no-test-load --library="$lib" "$tmp/velotarpin" >"$lib/.velotarpin-build.log" 2>&1; then
      cat "$lib/.velotarpin-build.log" >&2
      failed "R CMD INSTALL into $lib failed"
    fi
    cp "$tmp/stamp" "$lib/.velotarpin-stamp"
  )
  export R_LIBS="$lib${R_LIBS:+:$R_LIBS}"
}

# The one way the scripts run the test suite on a build: set-up (setup), the
# build of FLAVOUR (use_build), a run of tests/testthat through
# tools/run-tests.R (its files matching FILTER only, as testthat's filter,
# with --filter), and the verdict. What a script does beyond that is its own,
# given as functions:
#   --runner FN  runs the suite in place of `rscript`, given rscript's
#                arguments (valgrind runs R under memcheck; the sanitizers
#                preload their runtimes); `lib` is set when it runs
#   --after FN   runs after the suite: the script's own checks, which add a
#                line to the array `suite_findings` for each fault and may set
#                `detail`, the text the OK line starts with
# After the run, `suite_summary` is the suite's closing line ("N passed, N
# failed, N skipped", empty when it printed none) and `suite_status` the
# runner's exit status. The verdict: FAILED when R died, the suite printed
# no closing line, a test failed, or a check added a finding; else OK
# ("DETAIL; N passed, N failed, N skipped"). With --closing-line (the plain
# suite, tools/test.sh) the suite's own closing line is the verdict when it
# printed one, so the run ends with it.
run_suite() { # flavour [--filter RE] [--runner FN] [--after FN] [--closing-line]
  local flavour=$1 filter='' runner=rscript after='' closing=false summary_file
  shift
  while [ "$#" -gt 0 ]; do
    case $1 in
      --filter) filter=$2 && shift 2 ;;
      --runner) runner=$2 && shift 2 ;;
      --after) after=$2 && shift 2 ;;
      --closing-line) closing=true && shift ;;
      *) failed "run_suite: unknown option $1" ;;
    esac
  done
  setup
  use_build "$flavour"
  suite_findings=()
  detail=
  summary_file=$(mktemp)
  suite_status=0
  VELOTARPIN_TEST_SUMMARY=$summary_file "$runner" tools/run-tests.R tests/testthat ${filter:+"$filter"} ||
    suite_status=$?
  suite_summary=$(cat "$summary_file")
  rm -f "$summary_file"
  if [ "$suite_status" -gt 128 ]; then
    suite_findings+=("R died with signal $((suite_status - 128)) in the suite")
  elif [ -z "$suite_summary" ]; then
    suite_findings+=("the suite printed no closing line; exit status $suite_status")
  elif [ "$suite_status" -ne 0 ]; then
    suite_findings+=("exit status $suite_status")
  fi
  [ -z "$after" ] || "$after"

  if [ "$closing" = true ] && [ -n "$suite_summary" ] && [ "$suite_status" -le 128 ] && [ -z "$after" ]; then
    # The closing line the suite printed last is the verdict.
    [ "$suite_status" -eq 0 ] || exit 1
    return 0
  fi
  if [ "${#suite_findings[@]}" -gt 0 ]; then
    local all
    all=$(printf '; %s' "${suite_summary:-no test summary}" "${suite_findings[@]}")
    failed "${all#; }"
  fi
  ok "${detail:+$detail; }$suite_summary"
}
