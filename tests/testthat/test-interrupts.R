# A long call can be stopped: the routines look for a user interrupt (Ctrl-C,
# or a time limit that has passed) between the slices of their work, so a
# time limit ends the call with R's own error soon after it starts, and
# everything the call held is freed.
#
# Each case runs in a fresh process: the call once without a limit (its
# time, and what a first call sets up), then four times after an elapsed
# limit of 0.05 s has passed while nothing looked at the clock (R looks only
# where an interrupt could be taken, and not while interrupts are
# suspended). The call must then signal R's time-limit error within half its
# own time from its start: a call that looks only once it has returned takes
# all of it. R's memory in use and the resident size after the last three
# calls must be what they were before them (the first sets up R's own error
# handling). Each case's work is mostly the routine's own, not an
# allocation's or a garbage collection's, which nothing can stop.
#
# An interrupt from the keyboard (SIGINT) takes the same path as the time
# limit (R_CheckUserInterrupt()), but a non-interactive R, as the children
# are, ends the session on it rather than signal it to a handler.

interrupt_cases <- list(
  list(
    name = "compress_logical(), a string",
    setup = "x <- rep_len(c(TRUE, NA, FALSE), 5e7)", call = "compress_logical(x, 1)"
  ),
  list(
    name = "compress_logical(), raw",
    setup = "x <- rep_len(c(TRUE, NA, FALSE), 8e7)", call = "compress_logical(x, 1, type = 'raw')"
  ),
  list(
    name = "decompress_logical()",
    setup = "x <- compress_logical(rep_len(c(TRUE, FALSE, TRUE), 5e7), 1, type = 'raw')",
    call = "decompress_logical(x, 1, NULL)"
  ),
  list(
    name = "compress_rows(), strings",
    setup = "x <- matrix(sample(c(TRUE, FALSE), 2^18 * 23, TRUE), 2^18)", call = "compress_rows(x, 1)"
  ),
  # A matrix not in memory (a compact sequence with a dim), read by blocks.
  list(
    name = "compress_rows(), raw",
    setup = "x <- structure(1:4e8, dim = c(4e7, 10L))", call = "compress_rows(x, 10, type = 'raw')"
  ),
  list(
    name = "decompress_rows(), a raw matrix",
    setup = "x <- compress_rows(matrix(sample(c(TRUE, FALSE), 2^22 * 12, TRUE), 2^22), 1, type = 'raw')",
    call = "decompress_rows(x, 1, 12)"
  ),
  list(
    name = "decompress_rows(), strings",
    setup = "x <- compress_rows(matrix(sample(c(TRUE, FALSE), 2^14 * 2000, TRUE), 2^14), 1)",
    call = "decompress_rows(x, 1, 2000)"
  ),
  list(
    name = "row_patterns(), direct counts",
    setup = "x <- matrix(sample(c(TRUE, FALSE), 2^19 * 20, TRUE), 2^19)", call = "row_patterns(x, 1)"
  ),
  list(
    name = "row_patterns(), direct counts of a matrix not in memory",
    setup = "x <- structure(1:4e8, dim = c(4e7, 10L))", call = "row_patterns(x, 5)"
  ),
  list(
    name = "row_patterns(), packed keys",
    setup = "x <- matrix(sample(c(TRUE, FALSE), 2^19 * 40, TRUE), 2^19)", call = "row_patterns(x, 8, 'raw')"
  ),
  list(
    name = "row_patterns(), wide keys",
    setup = "x <- matrix(sample(c(TRUE, FALSE), 2^18 * 100, TRUE), 2^18)", call = "row_patterns(x, 1, 'raw')"
  ),
  # Data frames of compact sequences: columns not in memory, read by
  # regions, so the call is long and the data takes no room.
  list(
    name = "na_patterns(), direct counts",
    setup = paste(
      "x <- structure(lapply(1:10, function(j) seq_len(4e7)), names = paste0('c', 1:10),",
      "class = 'data.frame', row.names = c(NA, -4e7L))"
    ),
    call = "na_patterns(x)"
  ),
  list(
    name = "na_patterns(), hashed keys",
    setup = paste(
      "x <- structure(lapply(1:40, function(j) seq_len(1e7)), names = paste0('c', 1:40),",
      "class = 'data.frame', row.names = c(NA, -1e7L))"
    ),
    call = "na_patterns(x, 8, 'raw')"
  )
)

test_that("a time limit stops a long call early and frees what it held", {
  skip_if_not(file.exists("/proc/self/status"), "needs /proc/self/status")
  for (case in interrupt_cases) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      memory_probe_lines,
      "set.seed(1)",
      case$setup,
      sprintf("full <- system.time(invisible(%s))[['elapsed']]", case$call),
      "stopped <- function() {",
      "  ready <- NA; signalled <- NA",
      "  message <- tryCatch(withCallingHandlers({",
      "    setTimeLimit(elapsed = 0.05, transient = TRUE)",
      "    suspendInterrupts(Sys.sleep(0.1))",
      "    ready <- proc.time()[['elapsed']]",
      sprintf("    invisible(%s)", case$call),
      "    'no error'",
      "  }, error = function(cnd) signalled <<- proc.time()[['elapsed']]), error = conditionMessage)",
      "  setTimeLimit()",
      "  c(message, (signalled - ready) / full)",
      "}",
      "first <- stopped()",
      # R's first count after start-up comes out a few megabytes lower.
      "invisible(in_use()); used0 <- in_use(); rss0 <- rss()",
      "later <- replicate(3, stopped())",
      "cat(first[[1]], later[1, ], max(as.numeric(later[2, ])), in_use() - used0, rss() - rss0, sep = '\\n')"
    ))
    label <- case$name
    expect_identical(out[1:4], rep("reached elapsed time limit", 4), info = label)
    expect_lt(as.numeric(out[[5]]), 0.5, label = paste(label, ": the time to the error, as a share of the call's"))
    expect_lt(abs(as.numeric(out[[6]])), 2^20, label = paste(label, ": R's memory in use"))
    expect_lt(as.numeric(out[[7]]), 2^24, label = paste(label, ": resident size"))
  }
})
