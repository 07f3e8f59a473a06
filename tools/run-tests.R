# Runs a testthat directory against the installed package and prints the
# closing line "N passed, N failed, N skipped" that CI reads. An error inside
# a test counts as a failure; a run with no test at all fails. Every file runs
# whatever fails before it: testthat's limit of failures, after which it
# would stop with "Terminated early", is off, so the closing line counts the
# whole suite. The progress line is redrawn in place on a terminal; into a
# file or a pipe every redraw would be a line of its own, so there only each
# file's closing line is shown.
# A second argument runs only the files it matches (testthat's `filter`:
# "compress-rows" runs test-compress-rows.R).
# With VELOTARPIN_TEST_LOAD=source the package comes from the source tree
# through pkgload::load_all(), as testthat::test_local() loads it, in place of
# the installed one. With VELOTARPIN_TEST_LOAD=devtools the run is a
# contributor's loop, in the package's root: devtools::load_all(), then
# devtools::test(), VELOTARPIN_TEST_ROUNDS times (default 1) in this one
# session, each round ending with its own closing line ("round 1 of 2: N
# passed, ..."; the summary file below holds them all); there a warning, from
# load_all() or from a test, fails the round too (", N warnings").
# With VELOTARPIN_TEST_SUMMARY set, the counts so far are kept in the file it
# names while the suite runs, as "N passed, N failed, N skipped; stopped
# early, in FILE" (what a caller shows when R dies or is killed), and the
# closing line replaces them at the end (tools/lib.sh's run_suite).
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[[1]] else "tests/testthat"
filter <- if (length(args) > 1) args[[2]] else NULL
summary_file <- Sys.getenv("VELOTARPIN_TEST_SUMMARY")
options(testthat.progress.max_fails = Inf)

# A filter that matches no file is said as such (testthat would stop with
# "No test files found"), in the form of a closing line.
if (!is.null(filter)) {
  names <- sub("^test-?", "", sub("[.][rR]$", "", list.files(dir, "^test.*[.][rR]$")))
  if (!any(grepl(filter, names))) {
    closing <- sprintf("0 passed, 0 failed, 0 skipped; no test file in %s matches '%s'", dir, filter)
    cat(closing, "\n", sep = "")
    if (nzchar(summary_file)) writeLines(closing, summary_file)
    quit(status = 1)
  }
}

# Counts each result as it comes, so that the counts of a run cut short are
# known to the caller.
counter <- R6::R6Class("CountReporter",
  inherit = testthat::Reporter,
  public = list(
    counts = c(passed = 0L, failed = 0L, skipped = 0L),
    file = "",
    round = "",
    reset = function(round) {
      self$counts[] <- 0L
      self$file <- ""
      self$round <- round
      self$keep()
    },
    line = function() {
      sprintf("%d passed, %d failed, %d skipped", self$counts[["passed"]], self$counts[["failed"]], self$counts[["skipped"]])
    },
    keep = function() {
      if (nzchar(summary_file)) {
        where <- if (nzchar(self$file)) paste0("in ", self$file) else "before the first file"
        where <- paste0(self$round, where)
        writeLines(paste0(self$line(), "; stopped early, ", where), summary_file)
      }
    },
    start_reporter = function() self$keep(),
    start_file = function(filename) {
      self$file <- filename
      self$keep()
    },
    add_result = function(context, test, result) {
      what <- if (inherits(result, c("expectation_failure", "expectation_error"))) {
        "failed"
      } else if (inherits(result, "expectation_skip")) {
        "skipped"
      } else if (inherits(result, "expectation_success")) {
        "passed"
      }
      if (!is.null(what)) self$counts[[what]] <- self$counts[[what]] + 1L
    },
    end_test = function(context, test) self$keep()
  )
)$new()

reporter <- function() {
  testthat::MultiReporter$new(list(
    testthat::ProgressReporter$new(
      show_praise = FALSE,
      update_interval = if (isatty(stdout())) 0.1 else Inf
    ),
    counter
  ))
}
failing <- function(counts) counts[["failed"]] > 0 || counts[["passed"]] == 0

load <- Sys.getenv("VELOTARPIN_TEST_LOAD", "installed")
if (identical(load, "devtools")) {
  rounds <- as.integer(Sys.getenv("VELOTARPIN_TEST_ROUNDS", "1"))
  root <- normalizePath(file.path(dir, "..", ".."))
  failed_rounds <- 0L
  closings <- character()
  for (round in seq_len(rounds)) {
    counter$reset(if (rounds > 1L) sprintf("round %d of %d, ", round, rounds) else "")
    warned <- character()
    keep_warning <- function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
    withCallingHandlers(devtools::load_all(root), warning = keep_warning)
    res <- devtools::test(root, filter = filter, reporter = reporter(), stop_on_failure = FALSE)
    tested <- as.data.frame(res)
    n_warnings <- length(warned) + sum(tested$warning)
    if (length(warned)) cat("load_all() warned:", warned, sep = "\n")
    closing <- paste0(counter$line(), if (n_warnings) sprintf(", %d warnings", n_warnings))
    if (rounds > 1L) closing <- sprintf("round %d of %d: %s", round, rounds, closing)
    cat(closing, "\n", sep = "")
    closings <- c(closings, closing)
    if (failing(counter$counts) || n_warnings > 0) failed_rounds <- failed_rounds + 1L
  }
  if (nzchar(summary_file)) writeLines(paste(closings, collapse = "; "), summary_file)
  quit(status = if (failed_rounds > 0) 1 else 0)
}

testthat::test_dir(
  dir,
  filter = filter,
  package = "velotarpin",
  load_package = if (identical(load, "source")) "source" else "installed",
  reporter = reporter(),
  stop_on_failure = FALSE,
  stop_on_warning = FALSE
)
closing <- counter$line()
cat(closing, "\n", sep = "")
if (nzchar(summary_file)) writeLines(closing, summary_file)
quit(status = if (failing(counter$counts)) 1 else 0)
