# Times row_patterns() and na_patterns() on small tables, where what a call
# costs beside its counting (the wrapper, the result's columns, its names and
# its class) is most of the call: a 10 x 3 logical matrix without column
# names (the names made as V1, V2, ...), the same with names, and
# airquality (153 x 6) and a 10-row data frame with a matrix column and a
# data frame column (the names spread as is.na() spreads them), each in
# both forms of the codes. In a loop over groups of a data set, a call of
# this size is the whole cost.
#
# Each sample is a loop of calls lasting about `sample_seconds`; the cases
# take turns sample by sample, in an order that turns from round to round,
# so drift in the machine's speed hits them alike; a time is the median of
# the rounds. bench/run.sh runs it on one core. Or alone, from the
# repository root, with the package installed:
#
#   Rscript bench/small_patterns.R           31 rounds; adds its section to
#                                            bench/RESULTS.md (replacing an
#                                            earlier one)
#   Rscript bench/small_patterns.R --quick   11 rounds, prints the table only
#
# Nothing here asserts anything about time.

suppressPackageStartupMessages(library(velotarpin))

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
rounds <- if (quick) 11L else 31L
sample_seconds <- 0.05

Rcpp::sourceCpp("bench/reference.cpp") # the timer
source("bench/common.R")

set.seed(61)
m <- matrix(sample(c(TRUE, FALSE, NA), 30L, replace = TRUE), 10L, 3L)
named <- m
colnames(named) <- c("a", "b", "c")
spread <- data.frame(id = c(1:4, NA, 6:10))
spread$m <- matrix(sample(c(1, NA), 20L, replace = TRUE), 10L)
spread$d <- data.frame(x = sample(c("u", NA), 10L, replace = TRUE), y = c(NA, 2:10))

cases <- list(
  "row_patterns(m), 10 x 3, no names" = function() row_patterns(m),
  "row_patterns(m, type = \"raw\")" = function() row_patterns(m, type = "raw"),
  "row_patterns(named), 10 x 3, named" = function() row_patterns(named),
  "na_patterns(airquality), 153 x 6" = function() na_patterns(airquality),
  "na_patterns(airquality, type = \"raw\")" = function() na_patterns(airquality, type = "raw"),
  "na_patterns(spread), 10 x 5, spread columns" = function() na_patterns(spread)
)
# Each case's call is the body of its timing loop, so that no closure call
# of the harness is counted.
timer <- function(f, inner) {
  eval(bquote(function() {
    t0 <- now_seconds()
    for (i in seq_len(.(inner))) .(body(f))
    (now_seconds() - t0) / .(inner)
  }), globalenv())
}
inner <- vapply(cases, function(f) {
  f()
  t <- time_calls(f, 100L)
  as.integer(max(1, ceiling(sample_seconds / t)))
}, 1L)
timers <- Map(timer, cases, inner)
for (f in timers) f()
times <- matrix(NA_real_, rounds, length(cases), dimnames = list(NULL, names(cases)))
for (r in seq_len(rounds)) {
  for (j in (seq_along(cases) + r - 2L) %% length(cases) + 1L) {
    times[r, j] <- timers[[j]]()
  }
}
medians <- apply(times, 2, stats::median)

table_md <- md_table(data.frame(
  call = paste0("`", names(cases), "`"),
  `per call` = sprintf("%.2f µs", medians * 1e6),
  check.names = FALSE
))
cat("\n## Small tables\n\n", paste(table_md, collapse = "\n"), "\n", sep = "")

if (!quick) {
  write_section(c(
    "## Small tables",
    "",
    "Written by `bench/small_patterns.R` (run by `make bench`, on one core). Time",
    "per call of `row_patterns()` and `na_patterns()` on small tables, where the",
    "wrapper and the result's columns, names and class are most of the call;",
    sprintf("medians of %d rounds, each a loop of about %.0f ms of calls of each case,", rounds, sample_seconds * 1e3),
    "the cases taking turns in an order that turns from round to round.",
    "",
    table_md,
    ""
  ))
  message("added its section to bench/RESULTS.md")
}
