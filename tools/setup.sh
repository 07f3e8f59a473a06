#!/usr/bin/env bash
# Installs what building velotarpin needs, where it is missing: R with its
# headers and Rcpp, and the R packages named as arguments (with none, what
# development needs: testthat). The demo asks for Rcpp alone.
#
# R is the one first on PATH. As root, with Debian's own R (R.home() is
# /usr/lib/R), the packages come from Debian (r-cran-*), falling back to
# CRAN; for any other R, or any other user, they come from CRAN into that R's
# first writable library, else into R_LIBS_USER.
# Usage: bash tools/setup.sh [PACKAGE...]
tool=setup
. "$(dirname "$0")/lib.sh"
name_failed_commands

[ "$#" -gt 0 ] || set -- testthat
need_pkgs=(Rcpp)
for p in "$@"; do
  [ "$p" = Rcpp ] || need_pkgs+=("$p")
done

as_root() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; }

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

todo=$(missing "${need_pkgs[@]}")
# Debian's r-cran-* packages are built for Debian's R and install into its
# site library: of no use to another R on PATH.
if [ -n "$todo" ] && as_root && command -v apt-get >/dev/null 2>&1 && [ "$(rscript -e 'cat(normalizePath(R.home()))')" = /usr/lib/R ]; then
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

if [ -n "$todo" ]; then
  echo "$tool: installing from CRAN: $(echo $todo)"
  # shellcheck disable=SC2086
  rscript -e '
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
    install.packages(commandArgs(TRUE), lib = lib, repos = repos, Ncpus = max(1L, parallel::detectCores()))
  ' $todo
  todo=$(missing "${need_pkgs[@]}")
  if [ -n "$todo" ]; then
    echo "$tool: could not install: $(echo $todo)" >&2
    exit 1
  fi
fi
