#!/usr/bin/env bash
# Builds the reference site with pkgdown (from _pkgdown.yml; the home page is
# pkgdown/index.md, which tools/document.sh writes from README.Rmd) into
# docs/, offline: options(pkgdown.internet = FALSE), the package's examples
# and vignette run on the build of these sources (tools/lib.sh). pkgdown comes
# from Debian (r-cran-pkgdown) where it is missing.
#
# Then it reads every page (tools/site-links.R) and fails on a local link or
# image that does not resolve to a file of the site (or to an id on its page),
# on a link that leaves the site by a relative path, and on a page that does
# not take Bootstrap's stylesheet from the site itself; it lists what the pages
# load from outside the site (pkgdown's template takes some scripts and the
# icon font from the web), which they are styled without. The build must
# leave nothing in the tree but docs/.
# Usage: bash tools/site.sh   (then open docs/index.html)
tool=site
. "$(dirname "$0")/lib.sh"

setup pkgdown knitr rmarkdown DBI RSQLite
use_build plain

# docs/ is ignored by git, so anything else the build writes shows here.
tree_state() { git -C "$root" status --porcelain --untracked-files=all 2>/dev/null || true; }
before=$(tree_state)

rm -rf docs
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! rscript -e '
  options(pkgdown.internet = FALSE)
  pkgdown::build_site(".", override = list(destination = file.path(getwd(), "docs")),
    install = FALSE, new_process = FALSE, devel = FALSE, preview = FALSE)
' >"$log" 2>&1; then
  cat "$log" >&2
  failed "pkgdown did not build the site"
fi
# pkgdown reports what it finds wrong in the sources (an image it cannot
# find, a topic missing from the index) as warnings and carries on.
if grep -qE '^(Warning|! )' "$log"; then
  cat "$log" >&2
  failed "pkgdown warned while building the site"
fi

after=$(tree_state)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2 || true
  failed "building the site left files in the tree outside docs/"
fi

findings=0
rscript tools/site-links.R docs "$tool" || findings=$?
[ "$findings" -eq 0 ] || failed "$findings broken links or unstyled pages in docs/"
pages=$(find docs -name '*.html' | wc -l)
ok "$pages pages in docs/, every local link and image resolves, Bootstrap's CSS from the site; assets from outside listed above"
