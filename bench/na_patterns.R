# Times na_patterns() on the missing-data patterns of data frames of mixed
# columns (a quarter each double, integer, character and factor, 10% NA in
# each: bench/common.R's mixed_frame()), 1e6 rows of 20 and of 40 columns,
# against every route an R user has to the same counts, each timed from the
# data frame with is.na() included: row_patterns(is.na(df)),
# vctrs::vec_count(as.data.frame(is.na(df))), data.table's .N by every
# column of is.na(df) (on one thread) and collapse's
# fcount(qDF(lapply(df, is.na))). mice::md.pattern(df, plot = FALSE) is too
# slow for a million rows, so it is timed against na_patterns() on 1e5 rows
# of 20 columns. Then, each in a fresh R process (bench/na_memory.R), the
# peak memory of na_patterns(), row_patterns(is.na(df)) and collapse's route
# on 1e6 x 20, and na_patterns() on 1e7 x 20: its time and peak.
#
# Every sample is one call after a full collection, the contenders taking
# turns (bench/common.R's time_fresh()); medians of the rounds. bench/run.sh
# runs it on one core, after the other scripts, with vctrs, data.table,
# collapse and mice installed (from Debian: they are not dependencies of the
# package). Or alone, from the repository root, with those installed:
#
#   Rscript bench/na_patterns.R           adds its section to bench/RESULTS.md
#                                         (replacing an earlier one)
#   Rscript bench/na_patterns.R --quick   1e5 rows, fewer rounds, no 1e7 run,
#                                         prints the tables only
#
# Nothing here asserts anything about time; every contender's counts are
# compared with the package's before it is timed.

suppressPackageStartupMessages({
  library(velotarpin)
  library(data.table)
})

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
n <- if (quick) 1e5 else 1e6
n_mice <- if (quick) 1e4 else 1e5
n_large <- 1e7
reps <- if (quick) 3L else 9L

Rcpp::sourceCpp("bench/reference.cpp") # the timer
source("bench/common.R")
setDTthreads(1L)

contenders <- list(
  na_patterns = function(df) na_patterns(df),
  row_patterns = function(df) row_patterns(is.na(df)),
  vec_count = function(df) vctrs::vec_count(as.data.frame(is.na(df))),
  data.table = function(df) as.data.table(is.na(df))[, .N, by = c(names(df))],
  collapse = function(df) collapse::fcount(collapse::qDF(lapply(df, is.na)))
)

# The patterns' counts, largest first, which every contender must give.
counts_of <- function(name, result) {
  counts <- switch(name,
    na_patterns = ,
    row_patterns = ,
    vec_count = result$count,
    data.table = result$N,
    collapse = result$N
  )
  sort(as.integer(counts), decreasing = TRUE)
}

results <- list()
for (p in c(20L, 40L)) {
  message(sprintf("missing-data patterns, %s x %d mixed", fmt_n(n), p))
  df <- mixed_frame(n, p, 55 + p)
  got <- na_patterns(df)
  stopifnot(identical(got, row_patterns(is.na(df))))
  want <- counts_of("na_patterns", got)
  for (name in setdiff(names(contenders), "na_patterns")) {
    stopifnot(identical(counts_of(name, contenders[[name]](df)), want))
  }
  rm(got)
  fs <- c(lapply(contenders, function(f) function() f(df)), list(
    raw = function() na_patterns(df, type = "raw"),
    is.na = function() is.na(df)
  ))
  t <- time_fresh(fs, reps)
  results[[as.character(p)]] <- data.frame(columns = p, patterns = length(want), t(t), check.names = FALSE)
  rm(df)
  invisible(gc(verbose = FALSE))
}
results <- do.call(rbind, results)

message(sprintf("md.pattern, %s x 20 mixed", fmt_n(n_mice)))
df <- mixed_frame(n_mice, 20L, 54)
mice_pattern <- mice::md.pattern(df, plot = FALSE)
# md.pattern()'s row names are the counts, and its last row the column totals.
stopifnot(identical(
  sort(as.integer(utils::head(rownames(mice_pattern), -1)), decreasing = TRUE),
  counts_of("na_patterns", na_patterns(df))
))
t_mice <- time_fresh(list(
  na_patterns = function() na_patterns(df),
  md.pattern = function() mice::md.pattern(df, plot = FALSE)
), if (quick) 1L else 3L)
n_mice_patterns <- nrow(mice_pattern) - 1L
rm(df)

# A route in a fresh R process: its peak and, with reps, its median time.
fresh <- function(route, rows, p, reps) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
    c("--no-init-file", "bench/na_memory.R", route, format(rows, scientific = FALSE), p, reps, out),
    env = "MALLOC_MMAP_THRESHOLD_=65536"
  )
  stopifnot(status == 0)
  on.exit(unlink(out))
  readRDS(out)
}
message(sprintf("peak memory, %s x 20 mixed", fmt_n(n)))
peaks <- do.call(rbind, lapply(c("na_patterns", "row_patterns", "collapse"), fresh, rows = n, p = 20L, reps = 0L))
large <- if (!quick) {
  message(sprintf("na_patterns, %s x 20 mixed", fmt_n(n_large)))
  fresh("na_patterns", n_large, 20L, 3L)
}

of <- function(p, column) results[[column]][results$columns == p]
over <- function(p, column) of(p, column) / of(p, "na_patterns")
verdict <- function(ok) if (isTRUE(all(ok))) "holds" else "does NOT hold"
peak_of <- function(route) peaks$peak[peaks$route == route]
targets <- c(
  sprintf(
    paste(
      "- 1e6 x 20: at least 3x faster than collapse's route (%.1fx), 4x than `row_patterns(is.na(df))` (%.1fx),",
      "10x than `vec_count` (%.1fx), 20x than data.table (%.1fx); %s."
    ),
    over(20, "collapse"), over(20, "row_patterns"), over(20, "vec_count"), over(20, "data.table"),
    verdict(c(over(20, "collapse") >= 3, over(20, "row_patterns") >= 4, over(20, "vec_count") >= 10, over(20, "data.table") >= 20))
  ),
  sprintf(
    "- 1e6 x 40: at least 1.5x faster than collapse's route (%.1fx) and 2x than `row_patterns(is.na(df))` (%.1fx); %s.",
    over(40, "collapse"), over(40, "row_patterns"), verdict(c(over(40, "collapse") >= 1.5, over(40, "row_patterns") >= 2))
  ),
  sprintf(
    "- Peak memory of `na_patterns()` on %s x 20 at most 30 MB: %s (`row_patterns(is.na(df))` %s, collapse's route %s); %s.",
    fmt_n(n), mb(peak_of("na_patterns")), mb(peak_of("row_patterns")), mb(peak_of("collapse")), verdict(peak_of("na_patterns") <= 30e6)
  ),
  if (!is.null(large)) {
    sprintf("- 1e7 x 20 counted: %s, peak %s.", fmt_time(large$time), mb(large$peak))
  }
)

table_md <- md_table(data.frame(
  data = sprintf("%s x %d", fmt_n(n), results$columns),
  patterns = format(results$patterns, big.mark = ","),
  na_patterns = fmt_time(results$na_patterns),
  `row_patterns(is.na(df))` = fmt_time(results$row_patterns),
  `vec_count` = fmt_time(results$vec_count),
  `data.table .N by all` = fmt_time(results$data.table),
  `collapse fcount` = fmt_time(results$collapse),
  `row_patterns / package` = fmt_ratio(results$row_patterns / results$na_patterns),
  `vec_count / package` = fmt_ratio(results$vec_count / results$na_patterns),
  `data.table / package` = fmt_ratio(results$data.table / results$na_patterns),
  `collapse / package` = fmt_ratio(results$collapse / results$na_patterns),
  check.names = FALSE
))
floor_md <- md_table(data.frame(
  data = sprintf("%s x %d", fmt_n(n), results$columns),
  na_patterns = fmt_time(results$na_patterns),
  `na_patterns(type = "raw")` = fmt_time(results$raw),
  `is.na(df) alone` = fmt_time(results$is.na),
  check.names = FALSE
))
mice_md <- md_table(data.frame(
  rows = fmt_n(n_mice),
  patterns = format(n_mice_patterns, big.mark = ","),
  `na_patterns(df)` = fmt_time(t_mice[["na_patterns"]]),
  `md.pattern(df, plot = FALSE)` = fmt_time(t_mice[["md.pattern"]]),
  `md.pattern / package` = fmt_ratio(t_mice[["md.pattern"]] / t_mice[["na_patterns"]]),
  check.names = FALSE
))
peak_md <- md_table(data.frame(
  route = c("`na_patterns(df)`", "`row_patterns(is.na(df))`", "`fcount(qDF(lapply(df, is.na)))`"),
  peak = mb(peaks$peak),
  check.names = FALSE
))

cat("\n## Missing-data patterns\n\n", paste(table_md, collapse = "\n"), "\n\n", paste(floor_md, collapse = "\n"), "\n\n",
  paste(mice_md, collapse = "\n"), "\n\n", paste(peak_md, collapse = "\n"), "\n\n",
  paste(targets, collapse = "\n"), "\n", sep = "")

if (!quick) {
  write_section(c(
    "## Missing-data patterns",
    "",
    sprintf("Written by `bench/na_patterns.R` (run by `make bench` after the rest, on one core). Data frames of %s rows", fmt_n(n)),
    "and 20 or 40 columns, a quarter each double, integer, character and factor, 10% `NA` in",
    "each, and their missing-data patterns, k = 5, the default (character) type. Every contender",
    "is timed from the data frame, `is.na()` included: `row_patterns(is.na(df))`,",
    "`vctrs::vec_count(as.data.frame(is.na(df)))`, data.table's",
    "`as.data.table(is.na(df))[, .N, by = c(names(df))]` on one thread and collapse's",
    "`fcount(qDF(lapply(df, is.na)))`. Medians of",
    sprintf("%d single calls each, taking turns, each after a full collection.", reps),
    sprintf("R %s; vctrs %s, data.table %s, collapse %s, mice %s.", getRversion(), utils::packageVersion("vctrs"),
      utils::packageVersion("data.table"), utils::packageVersion("collapse"), utils::packageVersion("mice")),
    "",
    "### Targets",
    "",
    targets,
    "",
    "### Counting the patterns",
    "",
    table_md,
    "",
    "With 40 columns of 10% `NA` almost every row is a pattern of its own, and the table's",
    "strings, one per pattern in R's string cache, are about half the time: beside it the raw",
    "form, and `is.na(df)` alone, which every other route pays before it counts:",
    "",
    floor_md,
    "",
    sprintf(
      "`mice::md.pattern()` on %s rows of 20 mixed columns, against `na_patterns()` on the",
      format(n_mice, big.mark = ",", scientific = FALSE)
    ),
    sprintf("same data frame (medians of %d calls):", if (quick) 1L else 3L),
    "",
    mice_md,
    "",
    sprintf("Peak memory over one call on %s x 20 in a fresh R process (`bench/na_memory.R`): after the data frame", fmt_n(n)),
    "is built, the resident high-water mark is reset (`/proc/self/clear_refs` = 5) and VmHWM",
    "less the resident size before the call is reported.",
    "",
    peak_md,
    ""
  ))
  message("added its section to bench/RESULTS.md")
}
