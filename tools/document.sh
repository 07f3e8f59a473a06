#!/usr/bin/env bash
# Writes what is generated from a source of its own in the repository:
#
#   * the help pages (man/) and NAMESPACE, from the roxygen2 comments in R/;
#   * README.md, knitted (knitr, no pandoc) from README.Rmd with the package
#     built from these sources, so every value and error it prints is the
#     package's own, and the pictures its chunks draw, man/figures/README-*
#     (the chunk says fig.path = "man/figures/README-"), where the site
#     finds them too;
#   * pkgdown/index.md, the site's home page: README.md's part for users, the
#     text above the line README.Rmd marks, which holds no link to the
#     repository's development files (the site has no copy of them);
#   * tests/testthat/messages.tsv, the native messages the tests expect, from
#     src/errors.h (tools/messages.R).
#
# With --check it writes nothing: it makes all of them in a temporary
# directory and fails if any differs from the file in the tree, so a help
# text or README edited by hand, or a source changed without regenerating,
# cannot land. A picture is only checked to be there under the name the
# README gives it, and no other README-* beside it: its bytes depend on the
# fonts of the machine that drew it.
#
# README.Rmd is knitted with knitr::knit() straight to markdown rather than
# rendered as rmarkdown's github_document: the latter runs pandoc over the
# result, whose version (and so the output) differs between machines, and
# needs pandoc for nothing the README uses.
#
# What these files hold depends on the versions of the tools that write them:
# they are what Debian's R 4.2.2 writes with its roxygen2 (7.2.3, the
# RoxygenNote in DESCRIPTION) and knitr (1.42). Later versions write them
# otherwise (roxygen2 8 links and lists authors differently; knitr 1.43 on
# fences code as "``` r", and current knitr writes an error as "Error:" over
# "! message"), so --check is run on that R, as CI does.
# Usage: bash tools/document.sh [--check]
tool=document
. "$(dirname "$0")/lib.sh"

setup roxygen2 knitr >/dev/null

mode="write"
[ "${1:-}" != --check ] || mode=check

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The R code is sourced, not compiled: the pages need nothing from the library.
roxygenise='suppressMessages(roxygen2::roxygenise(commandArgs(TRUE)[1], load_code = roxygen2::load_source))'
mkdir "$tmp/velotarpin"
cp -R DESCRIPTION NAMESPACE LICENSE R man "$tmp/velotarpin/"
if ! rscript -e "$roxygenise" "$tmp/velotarpin" >"$tmp/roxygen.log" 2>&1; then
  cat "$tmp/roxygen.log" >&2
  failed "roxygen2 did not run"
fi
messages=tests/testthat/messages.tsv
rscript tools/messages.R "$tmp/messages.tsv" || failed "src/errors.h's messages could not be read"
[ "$mode" = check ] || cp "$tmp/messages.tsv" "$messages"

if [ "$mode" = write ]; then
  rm -rf man
  cp -R "$tmp/velotarpin/man" man
  cp "$tmp/velotarpin/NAMESPACE" NAMESPACE
fi

# The README's examples run on the package as these sources build it (with
# the NAMESPACE just written, in write mode).
use_build plain >"$tmp/build.log" || {
  cat "$tmp/build.log" >&2
  failed "the package did not build"
}

# Knitted in a directory of its own, so that whatever its chunks write stays
# out of the tree, in both modes alike; knitr writes the pictures under the
# directory it runs in, here the output's.
mkdir "$tmp/knit" "$tmp/out"
cp README.Rmd "$tmp/knit/"
if ! (cd "$tmp/out" && rscript - "$tmp/knit/README.Rmd" "$tmp/out") >"$tmp/knit.log" 2>&1 <<'EOF_R'; then
args <- commandArgs(TRUE)
out <- args[[2]]
readme <- file.path(out, "README.md")
knitr::knit(args[[1]], output = readme, quiet = TRUE, envir = new.env(parent = globalenv()))
lines <- readLines(readme, encoding = "UTF-8")
marker <- "<!-- The site's home page (pkgdown/index.md) is the text above this line. -->"
at <- which(lines == marker)
if (length(at) != 1L) {
  stop("README.Rmd must hold the line\n", marker, "\nonce, where the site's home page ends", call. = FALSE)
}
home <- lines[seq_len(at - 1L)]
home <- home[-1L] # the README's own note on where it comes from
while (length(home) && !nzchar(home[[1L]])) home <- home[-1L]
while (length(home) && !nzchar(home[[length(home)]])) home <- home[-length(home)]
home <- c(
  "<!-- The site's home page: README.md's part for users, written by make document from README.Rmd; edit README.Rmd. -->",
  "",
  home
)
writeLines(home, file.path(out, "index.md"), useBytes = TRUE)
EOF_R
  cat "$tmp/knit.log" >&2
  failed "README.Rmd did not knit"
fi

# The README's pictures, as the knit drew them and as the tree has them.
drawn=()
if [ -d "$tmp/out/man/figures" ]; then
  while IFS= read -r f; do drawn+=("$f"); done < <(cd "$tmp/out/man/figures" && find . -maxdepth 1 -name 'README-*' -printf '%f\n' | LC_ALL=C sort)
fi
kept=()
while IFS= read -r f; do kept+=("$f"); done < <(find man/figures -maxdepth 1 -name 'README-*' -printf '%f\n' 2>/dev/null | LC_ALL=C sort)

if [ "$mode" = write ]; then
  cp "$tmp/out/README.md" README.md
  mkdir -p pkgdown man/figures
  cp "$tmp/out/index.md" pkgdown/index.md
  for f in "${kept[@]}"; do rm -f "man/figures/$f"; done
  for f in "${drawn[@]}"; do cp "$tmp/out/man/figures/$f" "man/figures/$f"; done
  ok "man/, NAMESPACE, README.md, its pictures in man/figures/ (${#drawn[@]}), pkgdown/index.md and $messages written"
  exit 0
fi

stale=()
if [ "${drawn[*]}" != "${kept[*]}" ]; then
  echo "README's pictures in man/figures/: drawn ${drawn[*]:-none}, in the tree ${kept[*]:-none}" >>"$tmp/diff"
  stale+=("man/figures/README-*")
fi
diff -ruN man "$tmp/velotarpin/man" >>"$tmp/diff" || stale+=(man/)
diff -uN NAMESPACE "$tmp/velotarpin/NAMESPACE" >>"$tmp/diff" || stale+=(NAMESPACE)
diff -uN README.md "$tmp/out/README.md" >>"$tmp/diff" || stale+=(README.md)
diff -uN pkgdown/index.md "$tmp/out/index.md" >>"$tmp/diff" || stale+=(pkgdown/index.md)
diff -uN "$messages" "$tmp/messages.tsv" >>"$tmp/diff" || stale+=("$messages")
if [ "${#stale[@]}" -eq 0 ]; then
  ok "man/, NAMESPACE, README.md, pkgdown/index.md and $messages are what R/, README.Rmd and src/errors.h give; README's pictures are there (${#drawn[@]})"
else
  cat "$tmp/diff"
  failed "not what R/, README.Rmd and src/errors.h give: ${stale[*]}; run make document"
fi
