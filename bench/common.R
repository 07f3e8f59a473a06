# What the benchmark scripts share: timing, formatting and the data rule.
# Sourced by every script here that times or measures (bench.R, codes.R,
# memory.R, patterns.R, na_patterns.R, na_memory.R, rows.R, small_patterns.R,
# wrappers.R); the timing needs bench/reference.cpp compiled (now_seconds())
# and `sample_seconds` set.

# Seconds per call of f(), from `inner` calls in a row.
time_calls <- function(f, inner) {
  t0 <- now_seconds()
  for (i in seq_len(inner)) f()
  (now_seconds() - t0) / inner
}

# Median seconds per call of every function in `fs`. Each sample runs a
# function often enough to last about `sample_seconds`; the functions take
# turns sample by sample, so drift in the machine's speed hits all of them
# alike. With `fresh`, garbage is collected before every sample, so that no
# sample inherits the previous one's garbage: a large previous result would
# still sit in R's string cache and turn the next string creation into a
# lookup, and a previous contender's garbage would be collected, and paid
# for, by whichever one runs next.
measure <- function(fs, reps, fresh = FALSE) {
  inner <- vapply(fs, function(f) {
    f()
    t <- time_calls(f, 1L)
    as.integer(max(1, min(1e5, ceiling(sample_seconds / max(t, 1e-7)))))
  }, 1L)
  times <- matrix(NA_real_, reps, length(fs), dimnames = list(NULL, names(fs)))
  for (r in seq_len(reps)) {
    for (j in seq_along(fs)) {
      if (fresh) invisible(gc(verbose = FALSE))
      times[r, j] <- time_calls(fs[[j]], inner[[j]])
    }
  }
  apply(times, 2, stats::median)
}

# Median seconds of single calls of every function in `fs`, taking turns, each
# call after a full collection; a call's result is dropped before the next.
# For calls long enough (milliseconds and more) that one call is a sample.
time_fresh <- function(fs, reps) {
  times <- matrix(NA_real_, reps, length(fs), dimnames = list(NULL, names(fs)))
  for (r in seq_len(reps)) {
    for (j in seq_along(fs)) {
      invisible(gc(verbose = FALSE))
      t0 <- now_seconds()
      fs[[j]]()
      times[r, j] <- now_seconds() - t0
    }
  }
  apply(times, 2, stats::median)
}

fmt_time <- function(s) {
  ifelse(is.na(s), "–",
    ifelse(s < 1e-3, sprintf("%.1f µs", s * 1e6),
      ifelse(s < 1, sprintf("%.2f ms", s * 1e3), sprintf("%.2f s", s))
    )
  )
}
fmt_ratio <- function(r) ifelse(is.na(r), "–", sprintf("%.2f", r))
fmt_n <- function(n) sprintf("1e%d", as.integer(round(log10(n))))

md_table <- function(df) {
  row <- function(v) paste0("| ", paste(v, collapse = " | "), " |")
  c(row(names(df)), row(rep("---", ncol(df))), apply(df, 1, row))
}

# Random TRUE/FALSE/NA; from k = 8 on, the last element of every chunk (and
# of the vector) is FALSE, which keeps every chunk's value even and so away
# from 191, the value that would encode as a zero byte.
data_for <- function(base, k) {
  if (k < 8L) {
    return(base)
  }
  n <- length(base)
  x <- base
  if (k <= n) x[seq(k, n, by = k)] <- FALSE
  x[n] <- FALSE
  x
}

mb <- function(b) sprintf("%.0f MB", b / 1e6)

# A data frame of n rows and p mixed columns, a quarter each double,
# integer, character and factor (in turn), every column with 10% NA at
# random: the data whose missing-data patterns bench/na_patterns.R counts.
mixed_frame <- function(n, p, seed) {
  set.seed(seed)
  columns <- lapply(seq_len(p), function(j) {
    x <- switch((j - 1L) %% 4L + 1L,
      stats::runif(n),
      sample.int(1000L, n, replace = TRUE),
      sample(c("red", "green", "blue", "NA"), n, replace = TRUE),
      factor(sample(c("lo", "mid", "hi"), n, replace = TRUE))
    )
    x[stats::runif(n) < 0.1] <- NA
    x
  })
  names(columns) <- sprintf("v%02d", seq_len(p))
  as.data.frame(columns, stringsAsFactors = FALSE)
}

# ---- peak memory ----------------------------------------------------------

# For a child process started with MALLOC_MMAP_THRESHOLD_ fixed, so that freed
# blocks go back to the system. The resident high-water mark is reset
# (Linux's clear_refs), and its rise over the resident size just before the
# call is what the call needed at its peak.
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

# ---- report -----------------------------------------------------------------

# Puts `section` (its first line the heading "## ...") into bench/RESULTS.md:
# in place of an earlier run's section of that heading, which runs up to the
# next "## " heading, or at the end. bench/bench.R writes the file afresh;
# every other script adds its own section this way and leaves the others'
# as they are, whichever of them runs alone.
write_section <- function(section, file = "bench/RESULTS.md") {
  heading <- section[[1]]
  old <- if (file.exists(file)) readLines(file) else character(0)
  at <- match(heading, old)
  if (is.na(at)) {
    if (length(old) && nzchar(old[[length(old)]])) old <- c(old, "")
    new <- c(old, section)
  } else {
    after <- grep("^## ", old)
    after <- after[after > at]
    rest <- if (length(after)) old[after[[1]]:length(old)] else character(0)
    if (length(rest) && nzchar(section[[length(section)]])) section <- c(section, "")
    new <- c(old[seq_len(at - 1L)], section, rest)
  }
  writeLines(new, file)
}
