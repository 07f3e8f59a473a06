# Times raw compression and decompression against their floors, raw
# compression against the string form, and decompression against the fastest
# vectorised pure-R decoders in bench/decode_pure_r.R, all in this one R
# process on the same data; peak memory comes from a child process. Run from
# the repository root by bench/run.sh after bench/bench.R, or alone (with the
# package installed):
#
#   Rscript bench/codes.R            n = 1e7 and 1e8; adds its section to
#                                    bench/RESULTS.md (replacing an earlier one)
#   Rscript bench/codes.R --quick    n = 1e5 and 1e6, prints the tables only
#
# Nothing here asserts anything about time; every contender's result is
# compared with the package's before it is timed.

suppressPackageStartupMessages(library(velotarpin))

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
memory_child <- match("--memory", args)

Rcpp::sourceCpp("bench/reference.cpp", rebuild = is.na(memory_child))
sample_seconds <- if (quick) 0.01 else 0.03
source("bench/common.R")
source("bench/decode_pure_r.R")

ks <- c(1L, 5L, 8L, 64L)

# ---- memory (child process) -------------------------------------------------

# Run by the parent with MALLOC_MMAP_THRESHOLD_ fixed (see bench/bench.R):
# logical input, so no coerced copy, and a raw code, so nothing but the
# result is needed.
if (!is.na(memory_child)) {
  n <- 1e8
  set.seed(7)
  base <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
  rows <- lapply(ks, function(k) {
    x <- data_for(base, k)
    code <- compress_logical(x, k, type = "raw")
    data.frame(
      n = n, k = k,
      raw_result = length(code),
      raw = peak_extra(function() compress_logical(x, k, type = "raw")),
      decode_result = 4 * n,
      decode = peak_extra(function() decompress_logical(code, k, n))
    )
  })
  saveRDS(do.call(rbind, rows), args[[memory_child + 1L]])
  quit(save = "no")
}

memory <- NULL
if (!quick && file.exists("/proc/self/clear_refs")) {
  message("codes memory (child process)")
  out <- tempfile(fileext = ".rds")
  status <- system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", "bench/codes.R", "--memory", out),
    env = "MALLOC_MMAP_THRESHOLD_=65536"
  )
  if (status == 0 && file.exists(out)) memory <- readRDS(out)
}

# ---- timing -----------------------------------------------------------------

sizes <- if (quick) c(1e5, 1e6) else c(1e7, 1e8)
reps <- function(n) if (quick) 5L else if (n >= 1e8) 7L else 9L

compression <- list()
decompression <- list()
for (n in sizes) {
  set.seed(n %% 1e5 + 3)
  base <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
  for (k in ks) {
    message(sprintf("codes, n = %s, k = %d", fmt_n(n), k))
    x <- data_for(base, k)
    code <- compress_logical(x, k, type = "raw")
    stopifnot(identical(code, charToRaw(compress_logical(x, k))))
    t <- measure(list(
      raw = function() compress_logical(x, k, type = "raw"),
      character = function() compress_logical(x, k),
      floor = function() compress_raw_floor(x, k)
    ), reps(n), fresh = n >= 1e6)
    compression[[length(compression) + 1L]] <- data.frame(
      n = n, k = k, raw = t[["raw"]], character = t[["character"]], floor = t[["floor"]]
    )

    want <- decompress_logical(code, k, n)
    stopifnot(identical(want[!is.na(want)], (!is.na(x) & x)[!is.na(want)]))
    fs <- list(
      package = function() decompress_logical(code, k, n),
      floor = function() decompress_floor(code, n)
    )
    if (k <= 8L) {
      stopifnot(identical(decode_shift(code, k, n), want), identical(decode_bits(code, k, n), want))
      fs$shift <- function() decode_shift(code, k, n)
      fs$bits <- function() decode_bits(code, k, n)
    }
    rm(want)
    t <- measure(fs, reps(n), fresh = n >= 1e6)
    decompression[[length(decompression) + 1L]] <- data.frame(
      n = n, k = k, package = t[["package"]], floor = t[["floor"]],
      shift = if (k <= 8L) t[["shift"]] else NA_real_,
      bits = if (k <= 8L) t[["bits"]] else NA_real_
    )
    rm(x, code, fs)
    invisible(gc(verbose = FALSE))
  }
  rm(base)
  invisible(gc(verbose = FALSE))
}
compression <- do.call(rbind, compression)
decompression <- do.call(rbind, decompression)
decompression$pure_r <- pmin(decompression$shift, decompression$bits)

compression_md <- md_table(data.frame(
  n = fmt_n(compression$n), k = compression$k,
  raw = fmt_time(compression$raw),
  character = fmt_time(compression$character),
  floor = fmt_time(compression$floor),
  `raw / floor` = fmt_ratio(compression$raw / compression$floor),
  `character / raw` = fmt_ratio(compression$character / compression$raw),
  check.names = FALSE
))
decompression_md <- md_table(data.frame(
  n = fmt_n(decompression$n), k = decompression$k,
  package = fmt_time(decompression$package),
  floor = fmt_time(decompression$floor),
  `pure R, shifts` = fmt_time(decompression$shift),
  `pure R, rawToBits` = fmt_time(decompression$bits),
  `package / floor` = fmt_ratio(decompression$package / decompression$floor),
  `pure R / package` = fmt_ratio(decompression$pure_r / decompression$package),
  check.names = FALSE
))
memory_md <- if (!is.null(memory)) {
  md_table(data.frame(
    n = fmt_n(memory$n), k = memory$k,
    `raw code` = mb(memory$raw_result),
    `compression peak extra` = mb(memory$raw),
    `/ code` = fmt_ratio(memory$raw / memory$raw_result),
    `logical result` = mb(memory$decode_result),
    `decompression peak extra` = mb(memory$decode),
    `/ result` = fmt_ratio(memory$decode / memory$decode_result),
    check.names = FALSE
  ))
}

# ---- targets ----------------------------------------------------------------

verdict <- function(ok) if (isTRUE(all(ok))) "holds" else "does NOT hold"
at_sizes <- function(d) d[d$n %in% c(1e7, 1e8), ]
targets <- character(0)
c1 <- at_sizes(compression[compression$k == 1L, ])
if (nrow(c1)) {
  faster <- c1$character / c1$raw
  floor_ratio <- c1$raw / c1$floor
  targets <- c(
    targets,
    sprintf(
      "- Raw compression, k = 1, n = %s: at least 2x faster than the string form: %s; %s.",
      paste(fmt_n(c1$n), collapse = " and "), paste(sprintf("%.2fx", faster), collapse = " and "),
      verdict(faster >= 2)
    ),
    sprintf(
      "- Raw compression, k = 1, within 1.15x of its floor: %s; %s.",
      paste(sprintf("%.2fx", floor_ratio), collapse = " and "), verdict(floor_ratio <= 1.15)
    )
  )
}
d <- at_sizes(decompression[decompression$k %in% c(1L, 5L, 8L), ])
if (nrow(d)) {
  r <- d$package / d$floor
  targets <- c(targets, sprintf(
    "- Decompression of a raw code, k = 1, 5 and 8, within 1.3x of its floor: %s; %s.",
    paste(sprintf("k = %d, %s: %.2fx", d$k, fmt_n(d$n), r), collapse = ", "), verdict(r <= 1.3)
  ))
  d15 <- d[d$k %in% c(1L, 5L), ]
  p <- d15$pure_r / d15$package
  targets <- c(targets, sprintf(
    "- Decompression, k = 1 and 5, at least 7x faster than the pure-R decoder: %s; %s.",
    paste(sprintf("k = %d, %s: %.1fx", d15$k, fmt_n(d15$n), p), collapse = ", "), verdict(p >= 7)
  ))
}
if (!is.null(memory)) {
  worst <- max(c(memory$raw / memory$raw_result, memory$decode / memory$decode_result))
  targets <- c(targets, sprintf(
    "- Peak extra memory, n = 1e8: the result alone (at most 1.05x its size): worst %.2fx; %s.",
    worst, verdict(worst <= 1.05)
  ))
}

cat("\n## Raw compression\n\n", paste(compression_md, collapse = "\n"), "\n", sep = "")
cat("\n## Decompression\n\n", paste(decompression_md, collapse = "\n"), "\n", sep = "")
if (!is.null(memory_md)) {
  cat("\n## Codes memory\n\n", paste(memory_md, collapse = "\n"), "\n", sep = "")
}
cat("\n## Codes targets\n\n", paste(targets, collapse = "\n"), "\n", sep = "")

# ---- report -----------------------------------------------------------------

if (!quick) {
  heading <- "## Raw codes and decompression"
  section <- c(
    heading,
    "",
    "Written by `bench/codes.R` (run by `make bench` after the rest). Medians of",
    "repeated runs in one R process, all contenders on the same data (random",
    "TRUE/FALSE/NA; from k = 8 on the last element of each chunk FALSE, so the",
    "string form has no zero byte). The raw compression *floor* reads every",
    "element once and fills a raw result of the code's size; the decompression",
    "*floor* fills a logical result of length n. *Pure R* are the vectorised",
    "decoders in `bench/decode_pure_r.R` (k <= 8); `pure R / package` uses the",
    "faster of the two.",
    "",
    "### Targets",
    "",
    targets,
    "",
    "### Raw compression",
    "",
    compression_md,
    "",
    "### Decompression of a raw code",
    "",
    decompression_md,
    "",
    if (!is.null(memory_md)) {
      c(
        "### Peak extra memory",
        "",
        "Measured as for compression above, in a child process; logical input and",
        "a raw code, so nothing is coerced.",
        "",
        memory_md,
        ""
      )
    }
  )
  write_section(section)
  message("added its section to bench/RESULTS.md")
}
