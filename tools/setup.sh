#!/usr/bin/env bash
# Installs what building and testing velotarpin needs, where it is missing:
# R with its headers, Rcpp and testthat. As root it uses Debian's packages
# (and falls back to CRAN); as any other user it installs the R packages from
# CRAN into the user's own library. Extra R packages to make sure of can be
# named as arguments.
set -euo pipefail

need_pkgs=(Rcpp testthat "$@")

as_root() { [ "$(id -u)" -eq 0 ]; }

apt_install() {
  if [ -z "${VELOTARPIN_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export VELOTARPIN_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

have_r() {
  command -v Rscript >/dev/null 2>&1 &&
    [ "$(Rscript --vanilla -e 'cat(file.exists(file.path(R.home("include"), "R.h")))' 2>/dev/null)" = TRUE ]
}

if ! have_r; then
  if as_root && command -v apt-get >/dev/null 2>&1; then
    echo "setup: installing R (r-base-dev)"
    apt_install r-base-dev
  else
    echo "setup: R with its headers is required; install R (for example r-base-dev) and run this again" >&2
    exit 1
  fi
fi

missing() {
  Rscript --vanilla -e 'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)], sep = "\n")' "$@"
}

# Debian's r-cran-* packages serve only Debian's own R; any other R (say,
# current R built by tools/current-r.sh) gets its packages from CRAN.
debian_r() { [ "$(Rscript --vanilla -e 'cat(R.home())' 2>/dev/null)" = /usr/lib/R ]; }

todo=$(missing "${need_pkgs[@]}")
if [ -n "$todo" ] && as_root && command -v apt-get >/dev/null 2>&1 && debian_r; then
  debs=()
  for p in $todo; do
    deb="r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"
    if apt-cache show "$deb" >/dev/null 2>&1 || { [ -z "${VELOTARPIN_APT_UPDATED:-}" ] && apt-get update -qq && export VELOTARPIN_APT_UPDATED=1 && apt-cache show "$deb" >/dev/null 2>&1; }; then
      debs+=("$deb")
    fi
  done
  if [ "${#debs[@]}" -gt 0 ]; then
    echo "setup: installing ${debs[*]}"
    apt_install "${debs[@]}" || true
  fi
  todo=$(missing "${need_pkgs[@]}")
fi

if [ -n "$todo" ]; then
  echo "setup: installing from CRAN: $(echo $todo)"
  # shellcheck disable=SC2086
  Rscript --vanilla -e '
    lib <- if (file.access(.libPaths()[1], 2) == 0) .libPaths()[1] else Sys.getenv("R_LIBS_USER")
    dir.create(lib, recursive = TRUE, showWarnings = FALSE)
    .libPaths(c(lib, .libPaths()))
    install.packages(commandArgs(TRUE), lib = lib, repos = "https://cloud.r-project.org", Ncpus = max(1L, parallel::detectCores()))
  ' $todo
  todo=$(missing "${need_pkgs[@]}")
  if [ -n "$todo" ]; then
    echo "setup: could not install: $(echo $todo)" >&2
    exit 1
  fi
fi
