# When R cannot make a vector that a routine needs, the call fails with R's
# own error and frees everything it held: its C++ buffers (on the C heap, so
# gc() does not see them) and the handles that keep its arguments alive.
# Each case runs in a fresh process under mem.maxVSize(): five failed calls,
# then the input is dropped, and both R's memory in use and the process's
# resident size must be back within half the size of the vector that could
# not be made. Those vectors are over 32 MiB, the largest block that glibc's
# malloc ever keeps for reuse once it is freed, so a buffer that was freed
# leaves the resident size at once and only one that leaked stays.

memory_cases <- list(
  list(
    name = "compress, the code's string",
    limit = 180, setup = "x <- rep.int(TRUE, 4e7)", call = "compress_logical(x, 1)",
    failed_bytes = 4e7
  ),
  list(
    name = "compress, raw code",
    limit = 180, setup = "x <- rep.int(TRUE, 4e7)", call = "compress_logical(x, 1, type = 'raw')",
    failed_bytes = 4e7
  ),
  list(
    name = "compress, coercion of x",
    limit = 200, setup = "x <- rep.int(1L, 3e7)", call = "compress_logical(x, 1)",
    failed_bytes = 1.2e8
  ),
  list(
    name = "decompress, the result",
    limit = 100, setup = "x <- rep_len(as.raw(0x41), 2e7)", call = "decompress_logical(x, 2, NULL)",
    failed_bytes = 1.6e8
  ),
  list(
    name = "compress_rows, the codes",
    limit = 200, setup = "x <- matrix(TRUE, 1e7, 4)", call = "compress_rows(x, 2)",
    failed_bytes = 8e7
  ),
  list(
    name = "compress_rows, raw codes",
    limit = 180, setup = "x <- matrix(TRUE, 1e7, 4)", call = "compress_rows(x, 1, type = 'raw')",
    failed_bytes = 4e7
  ),
  # A matrix not in memory (a compact sequence with a dim), which is read by
  # blocks: only the result is allocated, and it is what fails.
  list(
    name = "compress_rows, an ALTREP matrix's codes",
    limit = 70, setup = "x <- structure(1:4e7, dim = c(1e7, 4L))", call = "compress_rows(x, 2)",
    failed_bytes = 8e7
  ),
  list(
    name = "compress_rows, an ALTREP matrix's raw codes",
    limit = 70, setup = "x <- structure(1:8e7, dim = c(1e7, 8L))", call = "compress_rows(x, 1, type = 'raw')",
    failed_bytes = 8e7
  ),
  # A failure while a slice's codes are made into strings: the first row's
  # code (40 MB) is made, the second row's, which differs, cannot be.
  list(
    name = "compress_rows, a row's string",
    limit = 70, setup = "x <- structure(0:(8e7 - 1), dim = c(2L, 4e7))", call = "compress_rows(x, 1)",
    failed_bytes = 4e7
  ),
  list(
    name = "decompress_rows, the result",
    limit = 100, setup = "x <- matrix(as.raw(0x41), 1e7, 2)", call = "decompress_rows(x, 4, 8)",
    failed_bytes = 3.2e8
  ),
  list(
    name = "decompress_rows, the result of a list of codes",
    limit = 100, setup = "x <- rep(list(as.raw(rep(0x41, 10))), 1e6)", call = "decompress_rows(x, 8, 80)",
    failed_bytes = 3.2e8
  ),
  list(
    name = "check_active, the result",
    limit = 120, setup = "x <- vector('list', 1e7)", call = "check_active(x)",
    failed_bytes = 4e7
  )
)

# AddressSanitizer keeps freed memory in quarantine, so the resident size
# says nothing under it; R's own count still does.
under_asan <- grepl("asan", Sys.getenv("LD_PRELOAD"))

test_that("a failed allocation frees what the call held", {
  skip_if_not(file.exists("/proc/self/status"), "needs /proc/self/status")
  for (case in memory_cases) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      memory_probe_lines,
      # Every routine once, so that what a first call sets up is there before
      # the baseline is taken.
      paste(
        "invisible(compress_logical(TRUE, 1)); invisible(decompress_logical('B', 1, 1)); invisible(check_active(NULL))",
        "invisible(compress_rows(matrix(TRUE), 1)); invisible(decompress_rows('B', 1, 1))",
        sep = "; "
      ),
      "used0 <- in_use(); rss0 <- rss()",
      sprintf("invisible(mem.maxVSize(%d))", case$limit),
      case$setup,
      "errors <- character()",
      sprintf("for (i in 1:5) errors[i] <- tryCatch({ %s; 'no error' }, error = conditionMessage)", case$call),
      "rm(x); invisible(mem.maxVSize(Inf))",
      "cat(all(grepl('vector memory', errors)), in_use() - used0, rss() - rss0, sep = '\\n')"
    ))
    label <- case$name
    expect_identical(out[[1]], "TRUE", info = label)
    expect_lt(as.numeric(out[[2]]), case$failed_bytes / 2, label = paste(label, ": R's memory in use"))
    if (!under_asan) {
      expect_lt(as.numeric(out[[3]]), case$failed_bytes / 2, label = paste(label, ": resident size"))
    }
  }
})
