#!/usr/bin/env bash
# Builds current R (4.6.1) beside Debian's R 4.2.2, from the upstream sources
# in Debian's source package of r-base, fetched through apt from the newest
# suite (unstable) of the mirror apt already uses. Rcpp, testthat and R6, and
# what the vignette, its tests and news() use (knitr, rmarkdown, DBI,
# RSQLite, bit64, commonmark, xml2), go from CRAN into that R's site library, which
# it finds without any setting.
#
# Where: "$VELOTARPIN_R_CACHE/R-4.6.1"; the cache defaults to
# /var/cache/velotarpin as root, else ${XDG_CACHE_HOME:-$HOME/.cache}/velotarpin.
# A run that finds R and the packages there only says so. The last two lines
# are R's bin directory ("current-r: R at DIR") and the verdict; select this
# R for any tool with PATH="DIR:$PATH". With arguments, the script then runs
# them as a command with that R first on PATH:
#
#   bash tools/current-r.sh bash tools/test.sh
#
# apt runs with a source list, lists and cache of its own, so the system's
# apt configuration and state stay as they are; the tarball is checked
# against the SHA-256 of the source index that apt has verified. Only the
# upstream tarball is used (R is configured here, not by debian/rules), and R
# is installed into a staging tree and swapped in whole, so a failed or
# repeated build never leaves a half-installed R behind.
#
# Jobs: VELOTARPIN_R_JOBS (default: all cores), for make and for Ncpus.
set -euo pipefail
tool=current-r
. "$(dirname "$0")/apt.sh"
name_failed_commands

version=4.6.1
pkgs=(Rcpp testthat R6 knitr rmarkdown DBI RSQLite bit64 commonmark xml2)
if [ "$(id -u)" -eq 0 ]; then
  cache=${VELOTARPIN_R_CACHE:-/var/cache/velotarpin}
else
  cache=${VELOTARPIN_R_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velotarpin}
fi
prefix=$cache/R-$version
jobs=${VELOTARPIN_R_JOBS:-$(nproc)}

fail() {
  echo "current-r: FAILED ($*)"
  exit 1
}

phase_start=$SECONDS
phases=()
phase_done() {
  phases+=("$1 $((SECONDS - phase_start)) s")
  echo "current-r: $1 done ($((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

# The R this script builds: the version, memory profiling (tracemem) on, as
# in Debian's R, so the tests that use it run on both, and the cairo
# devices, with which knitr renders the vignette (there is no X11).
r_ok() {
  [ -x "$prefix/bin/Rscript" ] &&
    [ "$("$prefix/bin/Rscript" --vanilla -e 'cat(format(getRversion()), capabilities(c("profmem", "cairo")))' 2>/dev/null)" = "$version TRUE TRUE" ]
}

pkgs_missing() {
  "$prefix/bin/Rscript" --vanilla -e \
    'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)], sep = "\n")' \
    "${pkgs[@]}"
}

# Build dependencies: bookworm's own -dev packages, installed only where
# missing (libcurl for R's downloads, libuv for testthat's dependency fs,
# libxml2 for xml2), and pandoc, which rmarkdown runs.
deps=(build-essential gfortran dpkg-dev xz-utils libpcre2-dev liblzma-dev libbz2-dev
  zlib1g-dev libicu-dev libdeflate-dev libuv1-dev libxml2-dev pandoc libcairo2-dev libpng-dev)
missing_debs() {
  local p
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = 'install ok installed' ] || echo "$p"
  done
}
apt_deps() {
  local todo
  todo=$(missing_debs "${deps[@]}")
  if [ -n "$(missing_debs libcurl4-openssl-dev)" ] && [ -n "$(missing_debs libcurl4-gnutls-dev)" ]; then
    todo="$todo libcurl4-openssl-dev"
  fi
  todo=$(echo $todo)
  [ -n "$todo" ] || return 0
  apt_need current-r $todo
}

# The mirror of the system's Debian sources (not the security archive), from
# apt's own configuration; deb822 files first, then one-line lists.
debian_mirror() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Every stanza's URI is read, and the first Debian one taken (no reader
    # stops early, which under pipefail would fail the pipe).
    uri=$(awk '
      function stanza() { if (deb && uri && suites !~ /-security/) print uri; deb = 0; uri = ""; suites = "" }
      /^[[:space:]]*$/ { stanza(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { suites = $0 }
      END { stanza() }
    ' "$f")
    uri=$(grep -m 1 -E '/debian/?$' <<<"$uri" || true)
    [ -n "$uri" ] && { echo "${uri%/}"; return 0; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(sed -E 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 !~ /-security/ { print $2 }')
    uri=$(grep -m 1 -E '/debian/?$' <<<"$uri" || true)
    [ -n "$uri" ] && { echo "${uri%/}"; return 0; }
  done
  return 1
}

# Fetches and unpacks the upstream R sources of r-base $version into $1,
# through a temporary apt configuration, so the system's stays as it is.
fetch_sources() {
  local dest=$1 mirror apt_dir keyring srcver orig want got
  mirror=$(debian_mirror) || fail "no Debian mirror found in apt's sources"
  apt_dir=$dest/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial" "$dest/src"
  # apt downloads as the user _apt where it can.
  chmod 755 "$dest" "$apt_dir"
  chmod 777 "$dest/src"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $mirror unstable main" >"$apt_dir/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  apt_get "reading the unstable source index" "${apt_opts[@]}" update -qq ||
    fail "apt-get update of the unstable source index failed"
  # The index may list several revisions; take the newest of $version.
  srcver=$(apt-cache "${apt_opts[@]}" showsrc r-base | awk '$1 == "Version:" { print $2 }' |
    grep -E "^$version-" | sort -V | tail -n 1)
  [ -n "$srcver" ] || fail "unstable has no r-base $version source package"
  # Only the upstream tarball is used (R is configured here, not by
  # debian/rules). Mirrors drop superseded revisions' .dsc and Debian
  # tarball sooner than the shared upstream one, so apt's overall status
  # is not the test: the tarball is, against the index's checksum.
  (cd "$dest/src" && apt_get "downloading r-base $srcver" "${apt_opts[@]}" source --download-only -qq "r-base=$srcver") \
    >"$dest/apt-source.log" 2>&1 || true
  orig=$(compgen -G "$dest/src/r-base_$version.orig.tar.*" || true)
  orig=${orig%%$'\n'*}
  [ -n "$orig" ] || { cat "$dest/apt-source.log"; fail "could not fetch the upstream tarball of r-base $srcver"; }
  # The index is read whole before awk, which stops at its match.
  want=$(apt-cache "${apt_opts[@]}" showsrc r-base)
  want=$(awk -v v="$srcver" -v f="$(basename "$orig")" '
      /^Version:/ { this = ($2 == v) }
      /^Checksums-Sha256:/ { on = 1; next }
      /^[^ ]/ { on = 0 }
      this && on && $3 == f { print $1; exit }' <<<"$want")
  got=$(sha256sum "$orig" | cut -d' ' -f1)
  [ -n "$want" ] && [ "$want" = "$got" ] || fail "checksum of $(basename "$orig") does not match the index"
  tar -xf "$orig" -C "$dest/src"
  [ -x "$dest/src/R-$version/configure" ] || fail "no R-$version/configure in $(basename "$orig")"
  echo "current-r: fetched $(basename "$orig") of r-base $srcver (sha256 checked)"
}

build_r() {
  local work here=$PWD
  work=$(mktemp -d "$cache/build.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  fetch_sources "$work"
  phase_done fetch
  mkdir -p "$work/build"
  cd "$work/build"
  # Minimal: no X11, readline, Java, Tcl/Tk or recommended packages; R's
  # own BLAS and LAPACK (the default without --with-blas/--with-lapack);
  # cairo for the graphics devices that rendering a vignette opens.
  if ! "$work/src/R-$version/configure" --prefix="$prefix" --without-x --without-readline \
    --without-recommended-packages --disable-java --with-tcltk=no \
    --enable-memory-profiling >"$work/configure.log" 2>&1; then
    tail -n 40 "$work/configure.log"
    fail "configure failed"
  fi
  phase_done configure
  if ! make -j"$jobs" >"$work/make.log" 2>&1; then
    tail -n 40 "$work/make.log"
    fail "make failed"
  fi
  phase_done make
  # Installed into a staging tree and then swapped in, so a failed build or
  # a rebuild never leaves a half-installed R for whoever else uses it. The
  # packages in a replaced R of the same version stay.
  if ! make install DESTDIR="$work/stage" >"$work/install.log" 2>&1; then
    tail -n 40 "$work/install.log"
    fail "make install failed"
  fi
  mkdir -p "$work/stage$prefix/lib/R/site-library"
  if [ -d "$prefix/lib/R/site-library" ]; then
    rm -rf "$work/stage$prefix/lib/R/site-library"
    mv "$prefix/lib/R/site-library" "$work/stage$prefix/lib/R/site-library"
  fi
  rm -rf "$prefix.old"
  [ ! -e "$prefix" ] || mv "$prefix" "$prefix.old"
  mv "$work/stage$prefix" "$prefix"
  rm -rf "$prefix.old"
  phase_done install
  # Back where the caller started, so that a command given after a build
  # runs there as it does without one.
  cd "$here"
}

install_pkgs() {
  local todo
  todo=$(pkgs_missing)
  [ -n "$todo" ] || return 0
  echo "current-r: installing from CRAN: $(echo $todo)"
  mkdir -p "$prefix/lib/R/site-library"
  # shellcheck disable=SC2086
  # CRAN's cloud mirror, the first in the list of mirrors that R ships.
  "$prefix/bin/Rscript" --vanilla -e '
    chooseCRANmirror(graphics = FALSE, ind = 1L, local.only = TRUE)
    install.packages(commandArgs(TRUE), lib = file.path(R.home(), "site-library"),
      type = "source", Ncpus = as.integer(Sys.getenv("JOBS")), quiet = TRUE)
  ' $todo || fail "install.packages failed"
  todo=$(pkgs_missing)
  [ -z "$todo" ] || fail "could not install from CRAN: $(echo $todo)"
  phase_done packages
}

apt_deps
if ! r_ok; then
  mkdir -p "$cache"
  build_r
fi
JOBS=$jobs install_pkgs

echo "current-r: R at $prefix/bin"
if [ "${#phases[@]}" -gt 0 ]; then
  detail=$(IFS=,; echo "${phases[*]}" | sed 's/,/, /g')
  echo "current-r: OK (R $version and ${pkgs[*]} at $prefix; $detail)"
else
  echo "current-r: OK (R $version and ${pkgs[*]} at $prefix, already there)"
fi

if [ "$#" -gt 0 ]; then
  PATH="$prefix/bin:$PATH" exec "$@"
fi
