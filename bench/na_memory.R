# One route to a data frame's missing-data patterns in a fresh R process,
# for bench/na_patterns.R, which runs this with MALLOC_MMAP_THRESHOLD_ fixed
# so that freed blocks go back to the system:
#
#   Rscript bench/na_memory.R ROUTE N P REPS OUT
#
# builds the mixed data frame of N rows and P columns (bench/common.R), calls
# the route once on a small one (so that what a first call loads is loaded),
# then once on it with the resident high-water mark reset (its peak over the
# resident size before the call), then REPS more times for their median
# time. Writes a one-row data frame to OUT.

args <- commandArgs(trailingOnly = TRUE)
route <- args[[1]]
n <- as.numeric(args[[2]])
p <- as.integer(args[[3]])
reps <- as.integer(args[[4]])

suppressPackageStartupMessages(library(velotarpin))
Rcpp::sourceCpp("bench/reference.cpp") # the timer
source("bench/common.R")

routes <- list(
  na_patterns = function(df) na_patterns(df),
  row_patterns = function(df) row_patterns(is.na(df)),
  collapse = function(df) collapse::fcount(collapse::qDF(lapply(df, is.na)))
)
f <- routes[[route]]
invisible(f(mixed_frame(100, p, 1)))
df <- mixed_frame(n, p, 55)
peak <- peak_extra(function() f(df))
times <- vapply(seq_len(reps), function(r) {
  invisible(gc(verbose = FALSE))
  t0 <- now_seconds()
  f(df)
  now_seconds() - t0
}, 0)
saveRDS(data.frame(route = route, n = n, p = p, peak = peak,
  time = if (reps > 0) stats::median(times) else NA_real_), args[[5]])
