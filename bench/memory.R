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

proc_status_bytes <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

peak_extra <- function(f) {
  invisible(gc(verbose = FALSE))
  cat("5\n", file = "/proc/self/clear_refs")
  before <- proc_status_bytes("VmRSS")
  result <- f()
  peak <- proc_status_bytes("VmHWM")
  rm(result)
  peak - before
}

n <- 1e8
set.seed(7)
base <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
rows <- lapply(c(1L, 2L, 3L, 8L, 64L), function(k) {
  # as in bench.R: from k = 8 on, the last element of every chunk FALSE
  x <- base
  if (k >= 8L) {
    x[seq(k, n, by = k)] <- FALSE
    x[n] <- FALSE
  }
  data.frame(
    n = n, k = k, result = ceiling(n / k),
    package = peak_extra(function() compress_logical(x, k)),
    plain = peak_extra(function() compress_plain(x, k))
  )
})
saveRDS(do.call(rbind, rows), commandArgs(trailingOnly = TRUE)[[1]])
