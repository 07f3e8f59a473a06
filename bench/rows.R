# Times row codes on a 1e6 x 20 logical matrix, k = 5, on two data sets (50
# distinct row patterns drawn at random; random rows): compress_rows()
# against its floor (bench/rows_floor.cpp), against what R users write
# (do.call(paste0, ...) on the whole matrix, apply(..., paste) on a
# smaller one), its raw form against the character form, and
# decompress_rows() against filling an n x p logical matrix. Every sample
# starts after a gc() with no earlier result kept alive: a live result would
# keep its strings in R's string cache and turn the next call's string
# creation into lookups. Run from the repository root by bench/run.sh after
# the others, or alone (with the package installed):
#
#   Rscript bench/rows.R            adds its section to bench/RESULTS.md
#                                   (replacing an earlier one)
#   Rscript bench/rows.R --quick    1e5 rows, fewer samples, prints the tables only
#
# Nothing here asserts anything about time; every contender's result is
# compared with the package's before it is timed.

suppressPackageStartupMessages(library(velotarpin))

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
n <- if (quick) 1e5 else 1e6
p <- 20L
k <- 5L
n_apply <- n / 20 # apply() is too slow for the whole matrix
reps <- if (quick) 3L else 9L

# reference.cpp gives now_seconds() and the vector decoder's fill floor.
Rcpp::sourceCpp("bench/reference.cpp")
Rcpp::sourceCpp("bench/rows_floor.cpp")
source("bench/common.R")

data_sets <- list(
  patterns = function() {
    set.seed(51)
    patterns <- matrix(sample(c(TRUE, FALSE), 50L * p, replace = TRUE), 50L)
    patterns[sample.int(50L, n, replace = TRUE), , drop = FALSE]
  },
  random = function() {
    set.seed(52)
    matrix(sample(c(TRUE, FALSE), n * p, replace = TRUE), n)
  }
)

rows <- list()
# The decompression floor: the n x p logical matrix written once, by the
# vector decoder's floor (reference.cpp), with its dim.
fill_matrix <- function(raw, n, p) {
  out <- decompress_floor(raw, n * p)
  dim(out) <- c(n, p)
  out
}

for (set in names(data_sets)) {
  message(sprintf("rows, %s, %s x %d, k = %d", set, fmt_n(n), p, k))
  x <- data_sets[[set]]()
  small <- x[seq_len(n_apply), , drop = FALSE]
  raw <- compress_rows(x, k, type = "raw")
  want <- compress_rows(x, k)
  # The users' keys are not codes, but they must group the rows alike.
  same_keys <- function(keys, codes) identical(match(keys, keys), match(codes, codes))
  stopifnot(
    identical(compress_rows_floor(x, raw), want),
    identical(raw, compress_rows(x, k, type = "raw")),
    same_keys(do.call(paste0, as.data.frame(x + 0L)), want),
    same_keys(apply(small, 1, paste, collapse = ""), compress_rows(small, k)),
    identical(decompress_rows(raw, k, p), x),
    identical(dim(fill_matrix(raw, nrow(x), p)), dim(x))
  )
  rm(want)
  t <- time_fresh(list(
    package = function() compress_rows(x, k),
    floor = function() compress_rows_floor(x, raw),
    raw = function() compress_rows(x, k, type = "raw"),
    paste0 = function() do.call(paste0, as.data.frame(x + 0L)),
    decompress = function() decompress_rows(raw, k, p),
    fill = function() fill_matrix(raw, nrow(x), p)
  ), reps)
  t_small <- time_fresh(list(
    package = function() compress_rows(small, k),
    apply = function() apply(small, 1, paste, collapse = "")
  ), reps)
  rows[[set]] <- data.frame(
    data = set, package = t[["package"]], floor = t[["floor"]], raw = t[["raw"]],
    paste0 = t[["paste0"]], decompress = t[["decompress"]], fill = t[["fill"]],
    small_package = t_small[["package"]], apply = t_small[["apply"]]
  )
  rm(x, small, raw)
  invisible(gc(verbose = FALSE))
}
rows <- do.call(rbind, rows)

table_md <- md_table(data.frame(
  data = rows$data,
  compress_rows = fmt_time(rows$package),
  floor = fmt_time(rows$floor),
  `/ floor` = fmt_ratio(rows$package / rows$floor),
  `raw form` = fmt_time(rows$raw),
  `character / raw` = fmt_ratio(rows$package / rows$raw),
  `do.call(paste0, ...)` = fmt_time(rows$paste0),
  `paste0 / package` = fmt_ratio(rows$paste0 / rows$package),
  `paste0 / floor` = fmt_ratio(rows$paste0 / rows$floor),
  check.names = FALSE
))
small_md <- md_table(data.frame(
  data = rows$data,
  rows = fmt_n(n_apply),
  compress_rows = fmt_time(rows$small_package),
  `apply(x, 1, paste, collapse = "")` = fmt_time(rows$apply),
  `apply / package` = fmt_ratio(rows$apply / rows$small_package),
  check.names = FALSE
))
decompress_md <- md_table(data.frame(
  data = rows$data,
  decompress_rows = fmt_time(rows$decompress),
  `fill floor` = fmt_time(rows$fill),
  `/ floor` = fmt_ratio(rows$decompress / rows$fill),
  check.names = FALSE
))

verdict <- function(ok) if (isTRUE(all(ok))) "holds" else "does NOT hold"
both <- function(r, fmt = "%.2fx") paste(sprintf(paste("%s:", fmt), rows$data, r), collapse = ", ")
pat <- rows[rows$data == "patterns", ]
targets <- c(
  sprintf("- compress_rows within 1.5x of its floor: %s; %s.", both(rows$package / rows$floor), verdict(rows$package / rows$floor <= 1.5)),
  sprintf(
    paste(
      "- compress_rows at least 30x faster than `do.call(paste0, as.data.frame(x + 0L))` on the patterns:",
      "%.1fx; %s (random rows: %.1fx, the floor %.1fx)."
    ),
    pat$paste0 / pat$package, verdict(pat$paste0 / pat$package >= 30),
    rows$paste0[rows$data == "random"] / rows$package[rows$data == "random"],
    rows$paste0[rows$data == "random"] / rows$floor[rows$data == "random"]
  ),
  sprintf("- The raw form at least 2x faster than the character form: %s; %s.", both(rows$package / rows$raw), verdict(rows$package / rows$raw >= 2)),
  sprintf(
    "- decompress_rows within 1.5x of filling the matrix: %s; %s.",
    both(rows$decompress / rows$fill), verdict(rows$decompress / rows$fill <= 1.5)
  )
)

cat("\n## Row codes\n\n", paste(table_md, collapse = "\n"), "\n\n", paste(small_md, collapse = "\n"), "\n\n",
  paste(decompress_md, collapse = "\n"), "\n\n", paste(targets, collapse = "\n"), "\n", sep = "")

if (!quick) {
  write_section(c(
    "## Row codes",
    "",
    sprintf("Written by `bench/rows.R` (run by `make bench` after the rest). A %s x %d logical", fmt_n(n), p),
    sprintf("matrix, k = %d, on two data sets: 50 distinct row patterns drawn at random, and", k),
    sprintf("random rows. Medians of %d single calls, each after a full collection with no", reps),
    "earlier result alive. The compression *floor* reads the matrix once and makes the",
    "n strings from bytes already computed (`bench/rows_floor.cpp`); the decompression",
    "*fill floor* writes an n x p logical matrix once.",
    "",
    "### Targets",
    "",
    targets,
    "",
    "### Compression",
    "",
    table_md,
    "",
    sprintf("On the first %s rows, against `apply()`:", format(n_apply, big.mark = ",", scientific = FALSE)),
    "",
    small_md,
    "",
    "### Decompression of raw codes",
    "",
    decompress_md,
    ""
  ))
  message("added its section to bench/RESULTS.md")
}
