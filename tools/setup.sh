#!/usr/bin/env bash
# Installs what building velotarpin needs, where it is missing: R with its
# headers and Rcpp, and the R packages named as arguments (with none, what
# development needs: testthat, and what the vignette and its tests use:
# knitr, rmarkdown, DBI, RSQLite, bit64, and vdiffr for the image
# snapshots, from Debian only: see tools/lib.sh). The demo asks for Rcpp alone.
# rmarkdown brings Debian's pandoc, and xml2 from CRAN Debian's libxml2-dev,
# as root.
#
# R is the one first on PATH. As root, with Debian's own R (R.home() is
# /usr/lib/R), the packages come from Debian (r-cran-*), falling back to
# CRAN; for any other R, or any other user, they come from CRAN into that R's
# first writable library, else into R_LIBS_USER.
# Usage: bash tools/setup.sh [PACKAGE...]
tool=setup
. "$(dirname "$0")/lib.sh"
name_failed_commands

[ "$#" -gt 0 ] || set -- testthat knitr rmarkdown DBI RSQLite bit64 vdiffr
need_pkgs=(Rcpp)
for p in "$@"; do
  [ "$p" = Rcpp ] || need_pkgs+=("$p")
done

# What comes from Debian alone (debian_only_pkgs, tools/lib.sh) is never
# asked of CRAN.
debian_r() { [ "$(rscript -e 'cat(normalizePath(R.home()))')" = /usr/lib/R ]; }
without_debian_only() {
  local p d keep
  for p in "$@"; do
    keep=true
    for d in "${debian_only_pkgs[@]}"; do [ "$p" != "$d" ] || keep=false; done
    [ "$keep" = false ] || echo "$p"
  done
}

as_root() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; }

# The Debian packages that R packages among those asked for need beyond R:
# pandoc, which rmarkdown runs to build a vignette, and libxml2's headers,
# which xml2 compiles against when it comes from CRAN. Only root installs
# them; anyone else is told.
system_needs() { # pkg...
  local p debs=()
  for p in "$@"; do
    case $p in
      rmarkdown) command -v pandoc >/dev/null 2>&1 || debs+=(pandoc) ;;
      xml2) [[ "$(dpkg-query -W -f='${Status}' libxml2-dev 2>/dev/null || true)" == *"ok installed" ]] || debs+=(libxml2-dev) ;;
    esac
  done
  [ "${#debs[@]}" -gt 0 ] || return 0
  if as_root; then
    echo "$tool: installing ${debs[*]}"
    apt_install "installing ${debs[*]}" "${debs[@]}" || failed "could not install ${debs[*]}"
  else
    echo "$tool: ${debs[*]} not installed (needed by $*); install them to build the vignette and run every test" >&2
  fi
}

have_r() {
  command -v Rscript >/dev/null 2>&1 &&
    [ "$(rscript -e 'cat(file.exists(file.path(R.home("include"), "R.h")))' 2>/dev/null)" = TRUE ]
}

if ! have_r; then
  if as_root; then
    echo "$tool: installing R (r-base-dev)"
    apt_install "installing R (r-base-dev)" r-base-dev || failed "could not install r-base-dev"
  else
    echo "$tool: R with its headers is required; install R (for example r-base-dev) and run this again" >&2
    exit 1
  fi
fi

missing() {
  rscript -e 'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)], sep = "\n")' "$@"
}

system_needs "${need_pkgs[@]}"
todo=$(missing "${need_pkgs[@]}")
# Debian's r-cran-* packages are built for Debian's R and install into its
# site library: of no use to another R on PATH.
if [ -n "$todo" ] && as_root && command -v apt-get >/dev/null 2>&1 && debian_r; then
  debs=()
  for p in $todo; do
    deb="r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"
    if apt-cache show "$deb" >/dev/null 2>&1 || { [ -z "${VELOTARPIN_APT_UPDATED:-}" ] && apt_update "looking for $deb" && apt-cache show "$deb" >/dev/null 2>&1; }; then
      debs+=("$deb")
    fi
  done
  if [ "${#debs[@]}" -gt 0 ]; then
    echo "$tool: installing ${debs[*]}"
    # What Debian cannot give comes from CRAN below; the failure is shown.
    apt_install "installing ${debs[*]}" "${debs[@]}" || echo "$tool: trying CRAN for what is still missing" >&2
  fi
  todo=$(missing "${need_pkgs[@]}")
fi
# shellcheck disable=SC2086 # one package name a word
todo=$(without_debian_only $todo)

if [ -n "$todo" ]; then
  echo "$tool: installing from CRAN: $(echo $todo)"
  # shellcheck disable=SC2086
  JOBS=$(nproc) rscript -e '
    writable <- .libPaths()[file.access(.libPaths(), 2) == 0]
    lib <- if (length(writable)) writable[[1]] else Sys.getenv("R_LIBS_USER")
    lib <- path.expand(strsplit(lib, .Platform$path.sep, fixed = TRUE)[[1]][[1]])
    dir.create(lib, recursive = TRUE, showWarnings = FALSE)
    .libPaths(c(lib, .libPaths()))
    repos <- getOption("repos")
    # An R with no CRAN mirror set gets the first one of the mirror list that
    # R itself ships (its cloud mirror), the one chooseCRANmirror() offers first.
    if (is.na(repos["CRAN"]) || repos["CRAN"] == "@CRAN@") {
      repos["CRAN"] <- utils::getCRANmirrors(local.only = TRUE)$URL[[1]]
    }
    install.packages(commandArgs(TRUE), lib = lib, repos = repos, Ncpus = as.integer(Sys.getenv("JOBS")))
  ' $todo
  # shellcheck disable=SC2046 # one package name a word
  todo=$(without_debian_only $(missing "${need_pkgs[@]}"))
  if [ -n "$todo" ]; then
    echo "$tool: could not install: $(echo $todo)" >&2
    exit 1
  fi
fi
