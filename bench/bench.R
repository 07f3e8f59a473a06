# Times velotarpin's two routines against plain Rcpp versions, what an R user
# would write instead, and the floors, all in this one R process on the same
# data. Run from the repository root by bench/run.sh, which builds the package
# into a library of its own first.
#
#   Rscript bench/bench.R            full run; writes bench/RESULTS.md and the
#                                    plot man/figures/compress.png (where the
#                                    reference site finds it)
#   Rscript bench/bench.R --quick    sizes up to 1e6, fewer repetitions, prints
#                                    the tables only
#   Rscript bench/bench.R --query    the query alone (with --quick: 50,000
#                                    objects in place of 500,000), prints its
#                                    table and targets only
#
# The query is timed in five fresh R processes (one with --quick), each
# started as `bench.R --query-child FILE`, and the table gives the median of
# their times: from one process to the next the same code ran up to twice as
# fast or slow, with the layout of R's heap, far more than within a process.
# At 500,000 objects a sample is a single call, and every sample starts after
# a full collection: otherwise that one call would also collect, and pay for,
# the garbage the contender before it left behind. At 1,000 objects a sample
# is hundreds of calls, which pay mostly for their own garbage.
#
# Nothing here asserts anything about time. The contenders' results are
# compared with each other before anything is timed, so a fast wrong answer
# stops the run.

suppressPackageStartupMessages(library(velotarpin))

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
query_child <- match("--query-child", args)
is_query_child <- !is.na(query_child)
query_only <- "--query" %in% args || is_query_child
write_report <- !quick && !query_only
query_processes <- if (quick) 1L else 5L

# The query's child processes load the parent's build of bench/reference.cpp
# from a shared cache instead of compiling it again.
cpp_cache <- Sys.getenv("VELOTARPIN_BENCH_CPP_CACHE", unset = tempfile("bench-cpp-"))
if (!is_query_child) message("compiling bench/reference.cpp")
Rcpp::sourceCpp("bench/reference.cpp", rebuild = !is_query_child, cacheDir = cpp_cache)

sizes <- if (quick) 10^(3:6) else 10^(3:8)
ks <- c(1L, 2L, 3L, 5L, 7L, 8L, 9L, 16L, 64L, 1000L, 1000000L)
pure_r_max <- 1e7 # beyond this the pure-R version needs several GB
reps <- function(n) if (quick) 5L else if (n >= 1e8) 7L else if (n >= 1e7) 9L else 15L
sample_seconds <- if (quick) 0.01 else 0.03

source("bench/common.R")

# ---- compression memory -----------------------------------------------------

# Measured in a child R process (bench/memory.R) whose allocator returns every
# block of 64 KiB or more to the system when it is freed: otherwise memory
# that earlier work freed but glibc kept would be reused without showing in
# the peak. Linux only (/proc/self/clear_refs).
memory <- NULL
if (write_report && file.exists("/proc/self/clear_refs")) {
  message("compression memory (child process)")
  out <- tempfile(fileext = ".rds")
  status <- system2(
    file.path(R.home("bin"), "Rscript"), c("--no-init-file", "bench/memory.R", out),
    env = "MALLOC_MMAP_THRESHOLD_=65536"
  )
  if (status == 0 && file.exists(out)) memory <- readRDS(out)
}
memory_md <- if (!is.null(memory)) {
  md_table(data.frame(
    n = fmt_n(memory$n), k = memory$k,
    `result bytes` = mb(memory$result),
    `package peak extra` = mb(memory$package),
    `package / result` = fmt_ratio(memory$package / memory$result),
    `plain Rcpp peak extra` = mb(memory$plain),
    `plain / result` = fmt_ratio(memory$plain / memory$result),
    check.names = FALSE
  ))
}
if (!is.null(memory_md)) {
  cat("\n## Compression memory\n\n", paste(memory_md, collapse = "\n"), "\n", sep = "")
}

# ---- active-flag query ------------------------------------------------------

# First, while R's heap is still small: every version here allocates, and
# the cost of R's garbage collections grows with the heap.

query_for <- function(objs) {
  res <- logical(length(objs))
  for (i in seq_along(objs)) res[i] <- objs[[i]]$isActive()
  res
}
query_vapply <- function(objs) vapply(objs, function(o) o$isActive(), logical(1))

make_objects <- function(n, method) {
  lapply(seq_len(n), function(i) {
    e <- new.env()
    # each object its own closure, as objects built by a constructor have
    e$isActive <- if (method == "primitive") base::interactive else function() TRUE
    e
  })
}

time_query <- function() {
  query <- list()
  for (method in c("primitive", "closure")) {
    for (n_obj in c(1000L, if (quick) 50000L else 500000L)) {
      message(sprintf("query, %s, %d objects", method, n_obj))
      objs <- make_objects(n_obj, method)
      calls <- lapply(objs, function(o) as.call(list(o$isActive)))
      want <- check_active(objs)
      stopifnot(
        identical(check_active_plain(objs), want),
        identical(query_for(objs), want),
        identical(query_vapply(objs), want),
        identical(query_floor(calls), want)
      )
      t <- measure(list(
        package = function() check_active(objs),
        plain = function() check_active_plain(objs),
        r_for = function() query_for(objs),
        r_vapply = function() query_vapply(objs),
        floor = function() query_floor(calls)
      ), if (quick) 5L else if (n_obj > 1000L) 9L else 21L, fresh = n_obj > 1000L)
      query[[length(query) + 1L]] <- data.frame(
        method = method, objects = n_obj, package = t[["package"]],
        plain = t[["plain"]], r_for = t[["r_for"]], r_vapply = t[["r_vapply"]],
        floor = t[["floor"]]
      )
      rm(objs, calls)
      invisible(gc(verbose = FALSE))
    }
  }
  do.call(rbind, query)
}

if (is_query_child) {
  saveRDS(time_query(), args[[query_child + 1L]])
  quit(save = "no")
}
query_runs <- lapply(seq_len(query_processes), function(i) {
  message(sprintf("query, process %d of %d", i, query_processes))
  out <- tempfile(fileext = ".rds")
  status <- system2(
    file.path(R.home("bin"), "Rscript"),
    c("--no-init-file", "bench/bench.R", "--query-child", out, if (quick) "--quick"),
    env = paste0("VELOTARPIN_BENCH_CPP_CACHE=", cpp_cache)
  )
  if (status != 0 || !file.exists(out)) stop("the query's child process failed")
  readRDS(out)
})
query <- query_runs[[1]]
for (col in c("package", "plain", "r_for", "r_vapply", "floor")) {
  query[[col]] <- apply(do.call(cbind, lapply(query_runs, `[[`, col)), 1, stats::median)
}

ns <- function(s, n) sprintf("%.0f ns", s / n * 1e9)
query_md <- md_table(data.frame(
  method = query$method,
  objects = format(query$objects, big.mark = ",", trim = TRUE),
  package = fmt_time(query$package),
  `plain Rcpp` = fmt_time(query$plain),
  `R for` = fmt_time(query$r_for),
  `R vapply` = fmt_time(query$r_vapply),
  floor = fmt_time(query$floor),
  `per object: package / floor` = paste(ns(query$package, query$objects), "/", ns(query$floor, query$objects)),
  `R for / package` = fmt_ratio(query$r_for / query$package),
  `plain / package` = fmt_ratio(query$plain / query$package),
  `package / floor` = fmt_ratio(query$package / query$floor),
  check.names = FALSE
))
cat("\n## Active-flag query\n\n", paste(query_md, collapse = "\n"), "\n", sep = "")

# ---- compression ------------------------------------------------------------

# What an R user would write: the weight of every element in its chunk
# (2^place for the last eight places, 0 before them), summed per chunk through
# a cumulative sum.
compress_pure_r <- function(x, k) {
  n <- length(x)
  if (n == 0L) {
    return("")
  }
  i <- seq_len(n)
  last <- pmin(ceiling(i / k) * k, n)
  place <- last - i
  weight <- 2^pmin(place, 8)
  weight[place >= 8] <- 0
  cs <- cumsum(weight * (!is.na(x) & x))
  ends <- if (k <= n) seq(k, n, by = k) else numeric(0)
  if (n %% k != 0) ends <- c(ends, n)
  rawToChar(as.raw((65 + diff(c(0, cs[ends]))) %% 256))
}

compression <- list()
for (n in if (query_only) numeric(0) else sizes) {
  message(sprintf("compression, n = %s", fmt_n(n)))
  set.seed(n %% 1e5 + 1)
  base <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
  for (k in ks) {
    x <- data_for(base, k)
    got <- compress_logical(x, k)
    like <- charToRaw(got)
    stopifnot(
      identical(got, compress_plain(x, k)),
      identical(charToRaw(compress_floor(x, k, like)), like)
    )
    fs <- list(
      package = function() compress_logical(x, k),
      plain = function() compress_plain(x, k),
      floor = function() compress_floor(x, k, like),
      floor_ascii = function() compress_floor_ascii(x, k)
    )
    if (n <= pure_r_max) {
      stopifnot(identical(compress_pure_r(x, k), got))
      fs$pure_r <- function() compress_pure_r(x, k)
    }
    rm(got)
    t <- measure(fs, reps(n), fresh = n >= 1e6)
    compression[[length(compression) + 1L]] <- data.frame(
      n = n, k = k, package = t[["package"]], plain = t[["plain"]],
      pure_r = if ("pure_r" %in% names(t)) t[["pure_r"]] else NA_real_,
      floor = t[["floor"]], floor_ascii = t[["floor_ascii"]]
    )
    rm(x, fs, like)
  }
  rm(base)
  invisible(gc(verbose = FALSE))
}
compression <- do.call(rbind, compression)

compression_md <- if (!is.null(compression)) {
  md_table(data.frame(
    n = fmt_n(compression$n),
    k = format(compression$k, scientific = FALSE, trim = TRUE),
    package = fmt_time(compression$package),
    `plain Rcpp` = fmt_time(compression$plain),
    `pure R` = fmt_time(compression$pure_r),
    floor = fmt_time(compression$floor),
    `package / floor` = fmt_ratio(compression$package / compression$floor),
    `package / ASCII floor` = fmt_ratio(compression$package / compression$floor_ascii),
    `plain / package` = fmt_ratio(compression$plain / compression$package),
    `pure R / package` = fmt_ratio(compression$pure_r / compression$package),
    check.names = FALSE
  ))
}
if (!is.null(compression_md)) {
  cat("\n## Compression\n\n", paste(compression_md, collapse = "\n"), "\n", sep = "")
}

# ---- targets ----------------------------------------------------------------

verdict <- function(ok) if (isTRUE(ok)) "holds" else "does NOT hold"
at <- function(n, k) compression[compression$n == n & compression$k == k, ]
targets <- character(0)
if (!is.null(compression)) {
  big <- compression[compression$n %in% c(1e7, 1e8) & compression$k <= 8, ]
  if (nrow(big)) {
    worst <- max(big$package / big$floor)
    targets <- c(targets, sprintf(
      "- Compression, k <= 8, n = 1e7 and 1e8, within 1.15x of the floor: worst %.2fx; %s.",
      worst, verdict(worst <= 1.15)
    ))
  }
  top <- max(compression$n)
  for (tk in list(c(1000, 10), c(64, 1.5))) {
    row <- at(top, tk[[1]])
    if (nrow(row)) {
      r <- row$plain / row$package
      targets <- c(targets, sprintf(
        "- Compression, k = %d, n = %s, at least %.1fx faster than plain Rcpp: %.2fx; %s.",
        as.integer(tk[[1]]), fmt_n(top), tk[[2]], r, verdict(r >= tk[[2]])
      ))
    }
  }
}
if (!is.null(memory)) {
  worst <- max(memory$package / memory$result)
  targets <- c(targets, sprintf(
    paste(
      "- Compression memory, logical input, n = 1e8: peak extra at most %.2fx the result's size",
      "(one result-sized buffer plus R's string is 2x, no growth); %s. Plain Rcpp: up to %.2fx."
    ),
    worst, verdict(worst <= 2.05), max(memory$plain / memory$result)
  ))
}
q <- function(method, n) query[query$method == method & query$objects == n, ]
p <- q("primitive", 1000L)
cl <- q("closure", 1000L)
targets <- c(
  targets,
  sprintf("- Query, primitive, 1,000 objects, at least 1.6x faster than R's for loop: %.2fx; %s.", p$r_for / p$package, verdict(p$r_for / p$package >= 1.6)),
  sprintf("- Query, primitive, 1,000 objects, within 2.8x of the floor: %.2fx; %s.", p$package / p$floor, verdict(p$package / p$floor <= 2.8)),
  sprintf("- Query, primitive, 1,000 objects, at least 3.5x faster than plain Rcpp: %.2fx; %s.", p$plain / p$package, verdict(p$plain / p$package >= 3.5)),
  sprintf("- Query, closure, 1,000 objects, at least 1.3x faster than R's for loop: %.2fx; %s.", cl$r_for / cl$package, verdict(cl$r_for / cl$package >= 1.3)),
  sprintf("- Query, closure, 1,000 objects, within 1.35x of the floor: %.2fx; %s.", cl$package / cl$floor, verdict(cl$package / cl$floor <= 1.35))
)
# At 500,000 objects only the loop's ratio has a bar: today's figures, to keep.
for (tm in list(c("primitive", 1.69), c("closure", 1.42))) {
  big <- q(tm[[1]], 500000L)
  if (nrow(big)) {
    r <- big$r_for / big$package
    targets <- c(targets, sprintf(
      "- Query, %s, 500,000 objects, R's for loop / package at least %.2f: %.2f; %s.",
      tm[[1]], as.numeric(tm[[2]]), r, verdict(r >= as.numeric(tm[[2]]))
    ))
  }
}
cat("\n## Targets\n\n", paste(targets, collapse = "\n"), "\n", sep = "")

# ---- report -----------------------------------------------------------------

if (write_report) {
  cpu <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)
  cpu <- if (length(cpu)) sub("^model name\\s*:\\s*", "", cpu[[1]]) else "unknown"
  cxx <- tryCatch(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE), error = function(e) "unknown")
  flags <- tryCatch(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXXFLAGS"), stdout = TRUE), error = function(e) "unknown")
  compiler <- tryCatch(system2(strsplit(cxx, " ")[[1]][[1]], "--version", stdout = TRUE)[[1]], error = function(e) cxx)
  machine <- c(
    # The cores this process may use (as nproc counts them, following taskset).
    sprintf("- CPU: %s, %d cores (the benchmark uses one)", cpu, length(parallel::mcaffinity())),
    sprintf("- Memory: %.0f GB", as.numeric(gsub("[^0-9]", "", grep("^MemTotal", readLines("/proc/meminfo"), value = TRUE))) / 1024^2),
    sprintf("- %s; Rcpp %s", R.version.string, as.character(utils::packageVersion("Rcpp"))),
    sprintf("- Compiler: %s (`%s`), R's default flags `%s`", compiler, cxx, flags),
    sprintf("- Run: %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z"))
  )

  dir.create("man/figures", showWarnings = FALSE, recursive = TRUE)
  png("man/figures/compress.png", width = 1400, height = 620, res = 110)
  par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
  contenders <- c(
    package = "package", plain = "plain Rcpp", pure_r = "pure R",
    floor = "floor", floor_ascii = "floor, ASCII buffer"
  )
  colours <- c(
    package = "#1b7837", plain = "#b2182b", pure_r = "#2166ac",
    floor = "black", floor_ascii = "grey55"
  )
  ltys <- c(package = 1, plain = 1, pure_r = 1, floor = 2, floor_ascii = 3)
  for (n in intersect(c(1e7, 1e8), compression$n)) {
    d <- compression[compression$n == n, ]
    per <- as.matrix(d[, names(contenders)]) / n * 1e9
    have <- colSums(!is.na(per)) > 0
    plot(d$k, per[, "package"],
      log = "xy", type = "n", ylim = range(per, na.rm = TRUE),
      xlab = "chunk size k", ylab = "ns per element (median)",
      main = sprintf("compress_logical, n = %s", fmt_n(n)), xaxt = "n"
    )
    axis(1, at = ks, labels = format(ks, scientific = FALSE, trim = TRUE), cex.axis = 0.75)
    for (cn in names(contenders)[have]) {
      lines(d$k, per[, cn], col = colours[[cn]], lwd = 2, lty = ltys[[cn]])
      points(d$k, per[, cn], col = colours[[cn]], pch = 19, cex = 0.7)
    }
    legend("bottomleft", legend = contenders[have], col = colours[have], lwd = 2,
      lty = ltys[have], bty = "n")
  }
  invisible(dev.off())

  lines_out <- c(
    "# Benchmark results",
    "",
    "Written by `make bench` (`bash bench/run.sh`); medians of repeated runs in one R process,",
    "all contenders on the same data. *plain Rcpp* is the straightforward version",
    "compiled by the benchmark from `bench/reference.cpp` at the same flags; *pure R* is",
    "a vectorised R version (up to n = 1e7); the *floor* reads every element once",
    "(OR into an accumulator) and makes R's string from a result-sized buffer",
    "(compression), or evaluates one prebuilt call of each method (query).",
    sprintf("The query is timed in %d fresh R processes and each time is the median", query_processes),
    "of theirs: between processes the same code ran up to twice as fast or slow.",
    "At 500,000 objects, where a sample is one call, each sample starts after a full",
    "garbage collection, so that no contender pays for the previous one's garbage.",
    "",
    "## Machine",
    "",
    machine,
    "",
    "## Targets",
    "",
    targets,
    "",
    "## Compression",
    "",
    "Time per call. Data: random TRUE/FALSE/NA; from k = 8 on the last element of",
    "each chunk is FALSE, so no chunk encodes as a zero byte.",
    "",
    "R's `Rf_mkCharLenCE` branches on every byte's high bit, so making a string of",
    "random bytes above 0x7F (k >= 7) costs far more than making one of ASCII",
    "bytes. The *floor* therefore copies the result's own bytes into its buffer",
    "(handed in as a raw vector, so R's string cache cannot short-cut it): that",
    "is what any implementation pays for the string. The",
    "*ASCII floor* fills it with `'A'` instead, as a literal reading of \"a",
    "result-sized buffer\" would; `package / ASCII floor` shows how much of the",
    "time from k = 7 on is R's string creation of non-ASCII bytes.",
    "",
    compression_md,
    "",
    "![time per element against k](../man/figures/compress.png)",
    "",
    if (!is.null(memory_md)) {
      c(
        "## Compression memory",
        "",
        "Peak resident memory of one call above the resident size just before it",
        "(`/proc/self/status` VmHWM after resetting it), logical input, so no",
        "coerced copy. R's string of the result is included.",
        "",
        memory_md,
        ""
      )
    },
    "## Active-flag query",
    "",
    "Time per call of the whole list. *R for* is",
    "`for (i in seq_along(objs)) res[i] <- objs[[i]]$isActive()`, *R vapply* is",
    "`vapply(objs, function(o) o$isActive(), logical(1))`. Every object is a fresh",
    "environment with its own `isActive`: `base::interactive` (a primitive) or",
    "`function() TRUE` (a closure), built one after the other as a user's loop would.",
    "",
    query_md
  )
  writeLines(lines_out, "bench/RESULTS.md")
  message("wrote bench/RESULTS.md and man/figures/compress.png")
}
