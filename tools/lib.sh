# shellcheck shell=bash
# Shared by the scripts under tools/ and by bench/run.sh; sourced, not run:
#
#   tool=NAME                      # the name the verdict lines carry
#   . "$(dirname "$0")/lib.sh"     # (or ../lib.sh, ../tools/lib.sh)
#
# It moves to the repository root and gives the scripts one way each to set
# up (setup), run apt-get (apt_get, apt_update, apt_install, from
# tools/apt.sh: they wait for apt's and dpkg's locks), build (use_build), run
# R (rscript) and give the verdict (ok, failed). What a script may rely on and
# must do is its contract, in tools/README.md.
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
if [ -z "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ]; then
  for l in C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8; do
    if locale -a 2>/dev/null | grep -qx "$l"; then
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

# The C++ sources that tools/lint.sh checks and tools/format.sh formats.
# shellcheck disable=SC2034 # for the scripts that source this file
cpp_sources=(src/*.cpp)
# shellcheck disable=SC2034
cpp_headers=(src/*.h)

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
