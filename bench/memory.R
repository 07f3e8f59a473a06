# Peak extra memory of one compression call, for bench/bench.R, which runs
# this in a child process with MALLOC_MMAP_THRESHOLD_ fixed so that freed
# blocks go back to the system. Writes a data frame to the file named by the
# first argument.
#
# The resident high-water mark is reset (Linux's clear_refs), and its rise
# over the resident size just before the call is what the call needed at its
# peak: C++ buffers and R's string alike. Logical input, so no coerced copy.

suppressPackageStartupMessages(library(velotarpin))
Rcpp::sourceCpp("bench/reference.cpp")

source("bench/common.R")

n <- 1e8
set.seed(7)
base <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
rows <- lapply(c(1L, 2L, 3L, 8L, 64L), function(k) {
  x <- data_for(base, k)
  data.frame(
    n = n, k = k, result = ceiling(n / k),
    package = peak_extra(function() compress_logical(x, k)),
    plain = peak_extra(function() compress_plain(x, k))
  )
})
saveRDS(do.call(rbind, rows), commandArgs(trailingOnly = TRUE)[[1]])
