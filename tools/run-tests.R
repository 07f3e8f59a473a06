# Runs a testthat directory against the installed package and prints the
# closing line "N passed, N failed, N skipped" that CI reads. An error inside
# a test counts as a failure; a run with no test at all fails. The progress
# line is redrawn in place on a terminal; into a file or a pipe every redraw
# would be a line of its own, so there only each file's closing line is shown.
# A second argument runs only the files it matches (testthat's `filter`).
# With VELOTARPIN_TEST_LOAD=source the package comes from the source tree
# through pkgload::load_all(), as testthat::test_local() and devtools::test()
# load it, in place of the installed one.
# With VELOTARPIN_TEST_SUMMARY set, the closing line is also written to the
# file it names, for a caller whose output is not a pipe it reads
# (tools/lib.sh's run_suite).
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[[1]] else "tests/testthat"
filter <- if (length(args) > 1) args[[2]] else NULL

res <- testthat::test_dir(
  dir,
  filter = filter,
  package = "velotarpin",
  load_package = if (identical(Sys.getenv("VELOTARPIN_TEST_LOAD"), "source")) "source" else "installed",
  reporter = testthat::ProgressReporter$new(
    show_praise = FALSE,
    update_interval = if (isatty(stdout())) 0.1 else Inf
  ),
  stop_on_failure = FALSE,
  stop_on_warning = FALSE
)
df <- as.data.frame(res)
passed <- sum(df$passed)
failed <- sum(df$failed) + sum(df$error)
skipped <- sum(df$skipped)
closing <- sprintf("%d passed, %d failed, %d skipped", passed, failed, skipped)
cat(closing, "\n", sep = "")
if (nzchar(Sys.getenv("VELOTARPIN_TEST_SUMMARY"))) writeLines(closing, Sys.getenv("VELOTARPIN_TEST_SUMMARY"))
quit(status = if (failed > 0 || passed == 0) 1 else 0)
