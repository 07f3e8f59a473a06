#!/usr/bin/env bash
# Builds the source tarball and runs `R CMD check --as-cran` on it, as CRAN
# would, and fails unless the check ends with no error, no warning and no note
# other than those that come from this machine rather than from the package:
#
#   * CRAN incoming feasibility: it asks CRAN's servers about the package
#     name and the maintainer, which an offline machine cannot reach; its
#     remote part is switched off (_R_CHECK_CRAN_INCOMING_REMOTE_=false), and
#     a note that it still prints about a new submission is tolerated.
#   * URL checks: they need the network.
#   * The installed size, when R's own -g (`R CMD config CXXFLAGS`) makes it:
#     tolerated only when the package is under the limit with the library's
#     debug information stripped (strip --strip-debug of a copy).
#
# The clock check's remote time lookup is switched off too
# (_R_CHECK_SYSTEM_CLOCK_=false, honoured by R 4.2 and 4.6): a machine with no
# network time cannot answer it, and R words that note differently from one
# version to the next. File times are still compared with the local clock.
#
# The check is told not to report the version's large component
# (_R_CHECK_CRAN_INCOMING_SKIP_LARGE_VERSION_=true): between releases the
# version is the last release's plus .9000, which marks a development version
# and is never submitted.
#   * "Compilation used the following non-portable flag(s)": Debian's R adds
#     -Wdate-time, -Werror=format-security and friends to every build it
#     makes (see `R CMD config CXXFLAGS`); the package's own src/ sets none.
#     Tolerated only when every flag listed comes from R's own configuration.
#
# A suggested package that comes from Debian alone (vdiffr; tools/lib.sh) is
# missing on any other R: there the check runs without it
# (_R_CHECK_FORCE_SUGGESTS_=false) and says so, as its tests skip; any other
# suggested package missing fails the check first.
#
# The PDF manual is built with Debian's basic LaTeX (about 50 MB). R's default
# manual font set asks for Inconsolata, whose LaTeX package only comes in
# Debian's texlive-fonts-extra (over 500 MB), so R_RD4PDF drops it: the
# typewriter font is LaTeX's own, which changes nothing the check looks at.
# VELOTARPIN_CHECK_NO_MANUAL=true skips the PDF and HTML manual instead
# (--no-manual) where even that is too much.
#
# The tarball is built from a copy of the work tree (tracked and new files),
# and a development file in it (Makefile, .ci, bench, tools, README.md,
# README.Rmd and CONTRIBUTING.md, the site's _pkgdown.yml, pkgdown/ and docs/
# ...) is a finding
# too.
#
# Usage: tools/check.sh   (the check directory is kept in $VELOTARPIN_CHECK_DIR
# when that is set, else it goes to a temporary directory that is removed)
tool=check
. "$(dirname "$0")/lib.sh"

setup

# HTML Tidy validates the HTML help pages; qpdf is what --as-cran uses to
# check PDF sizes; LaTeX builds the PDF manual. Without them the check skips
# those parts or reports its own missing tools.
manual=true
case "${VELOTARPIN_CHECK_NO_MANUAL:-}" in true | TRUE | 1 | yes) manual=false ;; esac
need=()
command -v tidy >/dev/null 2>&1 || need+=(tidy)
command -v qpdf >/dev/null 2>&1 || need+=(qpdf)
if [ "$manual" = true ] && ! command -v pdflatex >/dev/null 2>&1; then
  need+=(texlive-latex-base texlive-latex-recommended texlive-fonts-recommended)
fi
apt_need "$tool" ${need[@]+"${need[@]}"}

work="${VELOTARPIN_CHECK_DIR:-}"
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/src"

# Build from a copy of the work tree (tracked and new files, not what git
# ignores), so the build leaves nothing behind in the tree and the tarball
# holds what a clone would hold.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 -r tar cf - --ignore-failed-read 2>/dev/null) |
    (mkdir -p "$work/src/velotarpin" && cd "$work/src/velotarpin" && tar xf -)
else
  cp -R "$root" "$work/src/velotarpin"
  rm -rf "$work/src/velotarpin/.lib" "$work/src/velotarpin/.git"
fi

cd "$work"
echo "$tool: R CMD build"
if ! R CMD build --no-manual src/velotarpin >build.log 2>&1; then
  cat build.log >&2
  failed "R CMD build failed"
fi
tarball=$(ls velotarpin_*.tar.gz)

# Development files must stay out of the tarball.
leaked=$(tar tzf "$tarball" | sed 's|^velotarpin/||' |
  grep -E '^(Makefile|\.ci/|bench/|tools/|\.clang-format|\.clang-tidy|\.lintr|\.gitignore|README\.(md|Rmd)|CONTRIBUTING\.md|_pkgdown\.yml|pkgdown/|docs/|\.lib/|\.git/)' || true)
if [ -n "$leaked" ]; then
  echo "check: development files in $tarball:" >&2
  echo "$leaked" >&2
  failed "development files in the tarball"
fi

check_opts=(--as-cran)
[ "$manual" = true ] || check_opts+=(--no-manual)
# A suggested package that comes from Debian alone (tools/lib.sh) is missing
# on any other R; the check runs without it there, and says so. Any other
# missing package still fails it.
force_suggests=true
absent=$(rscript -e '
  suggests <- read.dcf(file.path(commandArgs(TRUE)[[1]], "DESCRIPTION"), "Suggests")[[1]]
  suggests <- trimws(sub("[(].*", "", strsplit(suggests, ",")[[1]]))
  cat(suggests[!vapply(suggests, requireNamespace, NA, quietly = TRUE)])
' "$root")
if [ -n "$absent" ]; then
  for p in $absent; do
    [[ " ${debian_only_pkgs[*]} " == *" $p "* ]] || failed "suggested package $p is not installed (tools/setup.sh installs it)"
  done
  echo "$tool: without $absent, which comes from Debian alone; its tests skip"
  force_suggests=false
fi
echo "$tool: R CMD check ${check_opts[*]} $tarball"
status=0
_R_CHECK_FORCE_SUGGESTS_=$force_suggests \
  R_RD4PDF="times,hyper" \
  _R_CHECK_CRAN_INCOMING_REMOTE_=false \
  _R_CHECK_SYSTEM_CLOCK_=false \
  _R_CHECK_CRAN_INCOMING_SKIP_LARGE_VERSION_=true \
  R CMD check "${check_opts[@]}" "$tarball" >check.out 2>&1 || status=$?
log=velotarpin.Rcheck/00check.log
if [ ! -f "$log" ]; then
  cat check.out >&2
  failed "no check log; R CMD check exited $status"
fi

# Sort the log's findings: every "* checking ..." block that ends in NOTE,
# WARNING or ERROR, with the lines under it. Only the machine's own notes
# (see the top of this file) are tolerated; anything else is a finding.
# Non-portable flags count as the machine's only when R's configuration has
# every one of them.
r_flags="$(R CMD config CFLAGS) $(R CMD config CXXFLAGS) $(R CMD config CPPFLAGS)"
findings=0
rscript - "$log" "$r_flags" >verdicts.txt <<'EOF_R' || findings=$?
args <- commandArgs(TRUE)
lines <- readLines(args[[1]], warn = FALSE)
r_flags <- strsplit(args[[2]], "[[:space:]]+")[[1]]
lines <- lines[!grepl("^Status:", lines)]
starts <- grep("^\\* ", lines)
ends <- c(starts[-1] - 1L, length(lines))
bad <- 0L
for (i in seq_along(starts)) {
  block <- lines[starts[i]:ends[i]]
  head <- block[[1]]
  # The verdict ends the heading, or a later line for checks that print
  # progress first (tests: "Running 'testthat.R'" ... "ERROR").
  if (!any(grepl("(NOTE|WARNING|ERROR)$", block))) next
  body <- trimws(block[-1])
  body <- body[nzchar(body)]
  why <- NULL
  if (grepl("NOTE$", head) && !any(grepl("(WARNING|ERROR)$", block))) {
    if (grepl("checking CRAN incoming feasibility", head, fixed = TRUE) &&
               all(grepl("^(Maintainer: |New submission$)", body))) {
      why <- "CRAN incoming feasibility: new submission (CRAN's database is not reachable offline)"
    } else if (grepl("checking compilation flags used", head, fixed = TRUE)) {
      flags <- regmatches(body, gregexpr("'-[^']+'", body))
      flags <- gsub("'", "", unlist(flags))
      if (length(flags) && all(flags %in% r_flags)) {
        why <- paste("non-portable flags from Debian's R configuration:", paste(flags, collapse = " "))
      }
    } else if (grepl("checking installed package size", head, fixed = TRUE) && "-g" %in% r_flags) {
      # R's own -g makes the library mostly debug information; the note is
      # the machine's when the package is under the limit without it.
      installed <- file.path(dirname(args[[1]]), "velotarpin")
      so <- file.path(installed, "libs", "velotarpin.so")
      stripped <- tempfile()
      if (file.exists(so) && identical(system2("strip", c("--strip-debug", "-o", stripped, so)), 0L)) {
        files <- list.files(installed, recursive = TRUE, full.names = TRUE, all.files = TRUE)
        without <- sum(file.size(files)) - file.size(so) + file.size(stripped)
        if (without < 5 * 1024^2) {
          why <- sprintf(
            "installed size: the library's debug information from R's -g (%.1f of %.1f MB); %.1f MB without it",
            (file.size(so) - file.size(stripped)) / 1024^2, sum(file.size(files)) / 1024^2, without / 1024^2
          )
        }
      }
    } else if (grepl("checking URLs|checking CRAN incoming", head)) {
      if (any(grepl("(resolve|connect|timed out|Could not)", body))) {
        why <- "URL check: no network on this machine"
      }
    }
  }
  if (is.null(why)) {
    bad <- bad + 1L
    cat("finding:", block, sep = "\n  ")
    cat("\n")
  } else {
    cat("tolerated:", why, "\n")
  }
}
quit(status = min(bad, 100L))
EOF_R

status_line=$(grep -E '^Status:' "$log" | tail -n 1 || true)
tolerated=$(grep -c '^tolerated:' verdicts.txt || true)
# The status line must count exactly the tolerated notes and nothing else.
case "$status_line" in
  "Status: OK") expected_status=0 ;;
  "Status: 1 NOTE") expected_status=1 ;;
  "Status: "*" NOTEs") expected_status=$(echo "$status_line" | sed 's/Status: \([0-9]*\) NOTEs/\1/') ;;
  *) expected_status=-1 ;;
esac
if [ "$expected_status" != "$tolerated" ] && [ "$findings" -eq 0 ]; then
  findings=1
fi
if [ "$findings" -ne 0 ] || [ "$status" -ne 0 ] || [ -z "$status_line" ]; then
  cat "$log" >&2
  for f in velotarpin.Rcheck/tests/*.Rout.fail; do
    [ -e "$f" ] && tail -n 40 "$f" >&2
  done
  cat verdicts.txt
  failed "R CMD check: $findings findings not from this machine; ${status_line:-no status}; exit status $status"
fi
sed "s/^/$tool: /" verdicts.txt
if [ "$tolerated" -eq 0 ]; then
  ok "R CMD check ${check_opts[*]}: $status_line"
else
  ok "R CMD check ${check_opts[*]}: $status_line, from this machine only"
fi
