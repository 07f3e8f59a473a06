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
  # A classed column is asked for its is.na(), which cannot be made: the
  # call has read the other columns and holds what it found of them.
  list(
    name = "na_patterns, a column's is.na()",
    limit = 200,
    setup = "x <- structure(list(a = rep(c(1, NA), 5e6), b = I(rep(1, 1e7))), class = 'data.frame', row.names = c(NA, -1e7L))",
    call = "na_patterns(x)",
    failed_bytes = 4e7
  ),
  list(
    name = "check_active, the result",
    limit = 120, setup = "x <- vector('list', 1e7)", call = "check_active(x)",
    failed_bytes = 4e7
  )
)

test_that("a failed allocation frees what the call held", {
  # A fresh R process for each case: about 20 s in all.
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "needs /proc/self/status")
  for (case in memory_cases) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      memory_probe_lines,
      # Every routine once, so that what a first call sets up is there before
      # the baseline is taken.
      paste(
        "invisible(compress_logical(TRUE, 1)); invisible(decompress_logical('B', 1, 1)); invisible(check_active(NULL))",
        "invisible(compress_rows(matrix(TRUE), 1)); invisible(decompress_rows('B', 1, 1)); invisible(na_patterns(data.frame(a = NA)))",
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

# A C++ allocation that fails is the package's error, saying what it was for
# and how many bytes it asked for; R's own stay R's. Under `ulimit -v`, so
# that the system cannot promise memory it does not have. The matrices are
# compact sequences with a dim, not in memory, so they cost nothing: one row
# of 2^31 - 1 columns, whose slice of codes is as long; 2^30 rows of 31
# columns, whose direct counts are 2^31 of four bytes; and, for R's own
# failure, 2^31 - 1 rows, whose codes are as many strings.
cpp_allocation_cases <- list(
  list(
    name = "row_patterns(), a slice of codes of one wide row",
    setup = "x <- structure(1:(2^31 - 1), dim = c(1L, 2147483647L))", call = "row_patterns(x, 1)",
    expected = cannot_allocate_error(2^31 - 1, "a slice of row codes")
  ),
  list(
    name = "compress_rows(), a slice of codes of one wide row",
    setup = "x <- structure(1:(2^31 - 1), dim = c(1L, 2147483647L))", call = "compress_rows(x, 1)",
    expected = cannot_allocate_error(2^31 - 1, "a slice of row codes")
  ),
  list(
    name = "row_patterns(), the direct counts",
    setup = "x <- structure(1:(31 * 2^30), dim = c(2^30, 31))", call = "row_patterns(x, 1)",
    expected = cannot_allocate_error(2^33, "the direct counts of row patterns")
  ),
  list(
    name = "compress_rows(), R's vector of codes",
    setup = "x <- structure(1:(2^31 - 1), dim = c(2147483647L, 1L))", call = "compress_rows(x, 1)",
    expected = r_error("cannot allocate vector of size 16.0 Gb")
  )
)

test_that("a failed C++ allocation says what could not be allocated", {
  skip_on_os("windows")
  skip_if(under_asan, "AddressSanitizer needs more address space than the limit")
  for (case in cpp_allocation_cases) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      case$setup,
      sprintf("got <- tryCatch({ %s; list() }, error = function(cnd) list(class(cnd), conditionMessage(cnd)))", case$call),
      "writeLines(c(got[[1]], '', got[[2]]))"
    ), virtual_memory = 1500000)
    blank <- match("", out)
    got <- list(class = out[seq_len(blank - 1)], message = paste(out[-seq_len(blank)], collapse = "\n"))
    expect_identical(got, case$expected, info = case$name)
  }
})

# The wide keys of a few rows are gathered a slice of rows at a time, into
# as much memory as those rows take: two rows of 2^20 cells fit in well
# under the limit, where a buffer sized by a block of 4096 rows (4 GB) would
# not.
test_that("row patterns of a wide matrix need memory by its rows", {
  skip_on_os("windows")
  skip_if(under_asan, "AddressSanitizer needs more address space than the limit")
  out <- run_fresh_r(c(
    "suppressPackageStartupMessages(library(velotarpin))",
    "x <- matrix(c(TRUE, FALSE), 2, 2^20)",
    "got <- row_patterns(x, 1, 'raw')",
    "cat(got$count, dim(got), identical(got$code[[2]], rep(as.raw(0x41), 2^20)), sep = '\\n')"
  ), virtual_memory = 1500000)
  expect_identical(out, c("1", "1", "2", "1048578", "TRUE"))
})
