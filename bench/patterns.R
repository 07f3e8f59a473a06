# Times row_patterns() on a 1e6 x 20 logical matrix with column names, k = 5,
# the default (character) type, on three data sets: 50 distinct row patterns
# drawn at random and random rows (both as bench/rows.R makes them), and
# cells TRUE with probability 0.1 (about 30,000 patterns, as is.na() of a
# data frame with 10% NA). Against what R users have for the job, each timed
# from the matrix with its conversion included: vctrs::vec_count() of
# as.data.frame(m), data.table's .N by every column (on one thread), and
# table(compress_rows(m, 5)); and against compress_rows(m, 5, type = "raw"),
# the codes alone. mice::md.pattern(df, plot = FALSE) is too slow for a
# million rows, so it is reported beside the rest on 1e5 rows of a data frame
# with 10% NA, with row_patterns(is.na(df), 5) on the same data frame.
#
# Every sample is one call after a full collection, the contenders taking
# turns (bench/common.R's time_fresh()); medians of the rounds. bench/run.sh
# runs it on one core, after the other scripts, with vctrs, data.table and
# mice installed (from Debian: they are not dependencies of the package). Or
# alone, from the repository root, with the package and those installed:
#
#   Rscript bench/patterns.R           adds its section to bench/RESULTS.md
#                                      (replacing an earlier one)
#   Rscript bench/patterns.R --quick   1e5 rows, fewer rounds, prints the tables only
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
p <- 20L
k <- 5L
reps <- if (quick) 3L else 7L

Rcpp::sourceCpp("bench/reference.cpp") # the timer
source("bench/common.R")
setDTthreads(1L)

named <- function(m) {
  colnames(m) <- sprintf("x%02d", seq_len(p))
  m
}
data_sets <- list(
  patterns = function() {
    set.seed(51)
    patterns <- matrix(sample(c(TRUE, FALSE), 50L * p, replace = TRUE), 50L)
    named(patterns[sample.int(50L, n, replace = TRUE), , drop = FALSE])
  },
  random = function() {
    set.seed(52)
    named(matrix(sample(c(TRUE, FALSE), n * p, replace = TRUE), n))
  },
  "10% TRUE" = function() {
    set.seed(53)
    named(matrix(stats::runif(n * p) < 0.1, n))
  }
)

contenders <- list(
  row_patterns = function(m) row_patterns(m, k),
  vec_count = function(m) vctrs::vec_count(as.data.frame(m)),
  data.table = function(m) as.data.table(m)[, .N, by = c(colnames(m))],
  table = function(m) table(compress_rows(m, k)),
  raw_codes = function(m) compress_rows(m, k, type = "raw")
)

# The patterns' counts, largest first, which every contender but the codes
# alone must give.
counts_of <- function(name, result) {
  counts <- switch(name,
    row_patterns = result$count,
    vec_count = result$count,
    data.table = result$N,
    table = as.vector(result)
  )
  sort(as.integer(counts), decreasing = TRUE)
}

results <- list()
for (set in names(data_sets)) {
  message(sprintf("patterns, %s, %s x %d, k = %d", set, fmt_n(n), p, k))
  m <- data_sets[[set]]()
  got <- row_patterns(m, k)
  want <- counts_of("row_patterns", got)
  for (name in c("vec_count", "data.table", "table")) {
    stopifnot(identical(counts_of(name, contenders[[name]](m)), want))
  }
  # Each row's pattern is the one its code matches.
  stopifnot(identical(tabulate(match(compress_rows(m, k), got$code), nrow(got)), got$count))
  # A string per pattern, made here by compress_rows() on the distinct rows
  # alone, in their rows' order (their codes included, a few milliseconds).
  distinct <- m[!duplicated(compress_rows(m, k, type = "raw")), , drop = FALSE]
  rm(got)
  fs <- c(lapply(contenders, function(f) function() f(m)), list(
    raw_patterns = function() row_patterns(m, k, type = "raw"),
    strings = function() compress_rows(distinct, k)
  ))
  t <- time_fresh(fs, reps)
  results[[set]] <- data.frame(data = set, patterns = length(want), t(t), check.names = FALSE)
  rm(m, distinct)
  invisible(gc(verbose = FALSE))
}
results <- do.call(rbind, results)

# mice on a data frame of 10% NA, and row_patterns() on the same one.
message(sprintf("md.pattern, %s x %d", fmt_n(n_mice), p))
set.seed(54)
df <- as.data.frame(matrix(ifelse(stats::runif(n_mice * p) < 0.1, NA, 1), n_mice, dimnames = list(NULL, sprintf("x%02d", seq_len(p)))))
mice_pattern <- mice::md.pattern(df, plot = FALSE)
# md.pattern()'s row names are the counts, and its last row the column totals.
stopifnot(identical(
  sort(as.integer(utils::head(rownames(mice_pattern), -1)), decreasing = TRUE),
  sort(row_patterns(is.na(df), k)$count, decreasing = TRUE)
))
t_mice <- time_fresh(list(
  row_patterns = function() row_patterns(is.na(df), k),
  md.pattern = function() mice::md.pattern(df, plot = FALSE)
), if (quick) 1L else 3L)
n_mice_patterns <- nrow(mice_pattern) - 1L

ratio <- function(a, b) a / b
table_md <- md_table(data.frame(
  data = results$data,
  patterns = format(results$patterns, big.mark = ","),
  row_patterns = fmt_time(results$row_patterns),
  `vec_count(as.data.frame(m))` = fmt_time(results$vec_count),
  `data.table .N by all` = fmt_time(results$data.table),
  `table(compress_rows(m, 5))` = fmt_time(results$table),
  `raw codes` = fmt_time(results$raw_codes),
  `vec_count / package` = fmt_ratio(ratio(results$vec_count, results$row_patterns)),
  `data.table / package` = fmt_ratio(ratio(results$data.table, results$row_patterns)),
  `table / package` = fmt_ratio(ratio(results$table, results$row_patterns)),
  `package / raw codes` = fmt_ratio(ratio(results$row_patterns, results$raw_codes)),
  check.names = FALSE
))
floor_md <- md_table(data.frame(
  data = results$data,
  row_patterns = fmt_time(results$row_patterns),
  `row_patterns(type = "raw")` = fmt_time(results$raw_patterns),
  `compress_rows() of the distinct rows` = fmt_time(results$strings),
  `package / distinct rows' strings` = fmt_ratio(ratio(results$row_patterns, results$strings)),
  check.names = FALSE
))
mice_md <- md_table(data.frame(
  rows = fmt_n(n_mice),
  patterns = format(n_mice_patterns, big.mark = ","),
  `row_patterns(is.na(df), 5)` = fmt_time(t_mice[["row_patterns"]]),
  `md.pattern(df, plot = FALSE)` = fmt_time(t_mice[["md.pattern"]]),
  `md.pattern / package` = fmt_ratio(t_mice[["md.pattern"]] / t_mice[["row_patterns"]]),
  check.names = FALSE
))

verdict <- function(ok) if (isTRUE(all(ok))) "holds" else "does NOT hold"
of <- function(set, column) results[[column]][results$data == set]
over <- function(column, sets = results$data) {
  r <- vapply(sets, function(s) of(s, column) / of(s, "row_patterns"), 0)
  list(r = r, text = paste(sprintf("%s: %.1fx", sets, r), collapse = ", "))
}
vc_few <- over("vec_count", c("patterns", "10% TRUE"))
vc_random <- over("vec_count", "random")
dt <- over("data.table")
tb <- over("table")
raw_ratio <- of("patterns", "row_patterns") / of("patterns", "raw_codes")
targets <- c(
  sprintf("- row_patterns at least 10x faster than `vec_count` on the 50-pattern and the 10%% sets: %s; %s.", vc_few$text, verdict(vc_few$r >= 10)),
  sprintf("- At least 3x faster than `vec_count` on the random set: %s; %s.", vc_random$text, verdict(vc_random$r >= 3)),
  sprintf("- At least 5x faster than data.table on every set: %s; %s.", dt$text, verdict(dt$r >= 5)),
  sprintf("- At least 5x faster than `table(compress_rows())` on every set: %s; %s.", tb$text, verdict(tb$r >= 5)),
  sprintf("- Within 1.5x of `compress_rows(m, 5, type = \"raw\")` on the 50-pattern set: %.2fx; %s.", raw_ratio, verdict(raw_ratio <= 1.5))
)

cat("\n## Row patterns\n\n", paste(table_md, collapse = "\n"), "\n\n", paste(floor_md, collapse = "\n"), "\n\n",
  paste(mice_md, collapse = "\n"), "\n\n",
  paste(targets, collapse = "\n"), "\n", sep = "")

if (!quick) {
  write_section(c(
    "## Row patterns",
    "",
    sprintf("Written by `bench/patterns.R` (run by `make bench` after the rest, on one core). A %s x %d", fmt_n(n), p),
    sprintf("logical matrix with column names, k = %d, the default (character) type, on three data", k),
    "sets: 50 distinct row patterns drawn at random and random rows (as in *Row codes*),",
    "and each cell TRUE with probability 0.1. Every contender is timed from the matrix, its",
    "conversion included: `vctrs::vec_count(as.data.frame(m))`, data.table's",
    "`as.data.table(m)[, .N, by = c(colnames(m))]` on one thread, `table(compress_rows(m, 5))`,",
    "and the codes alone, `compress_rows(m, 5, type = \"raw\")`. Medians of",
    sprintf("%d single calls each, taking turns, each after a full collection.", reps),
    sprintf("R %s; vctrs %s, data.table %s, mice %s.", getRversion(), utils::packageVersion("vctrs"),
      utils::packageVersion("data.table"), utils::packageVersion("mice")),
    "",
    "### Targets",
    "",
    targets,
    "",
    "### Counting the patterns",
    "",
    table_md,
    "",
    "The character form makes one string per pattern in R's string cache: the random",
    sprintf("set's %s strings are most of its time. It makes them in their codes' order,",
      format(of("random", "patterns"), big.mark = ",")),
    "which the cache answers faster than the rows' order. Beside it, the raw form, and the",
    "same strings made in the rows' order (`compress_rows()` of the distinct rows, taken",
    "out of the matrix beforehand):",
    "",
    floor_md,
    "",
    sprintf("`mice::md.pattern()` on %s rows of a data frame of %d columns with 10%% NA,", format(n_mice, big.mark = ",", scientific = FALSE), p),
    sprintf("against `row_patterns(is.na(df), 5)` on the same data frame (medians of %d calls):", if (quick) 1L else 3L),
    "",
    mice_md,
    ""
  ))
  message("added its section to bench/RESULTS.md")
}
