# Arguments longer than 2^31 - 1 elements. They need gigabytes (the skip
# message says how many) and minutes, so they run only when
# VELOTARPIN_TEST_LONG=true, each behind the same skip.

skip_unless_long_vectors <- function() {
  testthat::skip_if_not(
    identical(Sys.getenv("VELOTARPIN_TEST_LONG"), "true"),
    "set VELOTARPIN_TEST_LONG=true to run (needs about 12 GB of memory)"
  )
}

test_that("a long vector as the chunk size is refused with its full length", {
  skip_unless_long_vectors()
  k <- raw(2^31 + 5)
  expect_identical(
    outcome(compress_logical(TRUE, k)),
    not_compatible(extent_message(2147483653))
  )
  rm(k)
  # The failure took the normal exit, so the routine still works.
  expect_identical(compress_logical(c(TRUE, FALSE), 1L), "BA")
})

test_that("vectors longer than 2^31 - 1 elements are compressed", {
  skip_unless_long_vectors()
  big <- 2^31
  n <- big + 1003
  x <- logical(n)
  # Chunks of 8 from element 2^31 + 1 on: T F T T T T T T (the zero byte).
  x[c(1, big, big + c(1, 3:8))] <- TRUE
  # The last eight elements: F T F F T T F T.
  x[n - c(6, 3, 2, 0)] <- TRUE
  expect_gt(length(x), .Machine$integer.max)

  # One byte per element is more than an R string holds.
  expect_identical(
    outcome(compress_logical(x, 1L)),
    cpp_error("std::length_error", length_limit_message(2147484651))
  )
  # Chunk 2^28 + 1 holds elements 2^31 + 1 to 2^31 + 8.
  expect_identical(outcome(compress_logical(x, 8L)), cpp_error("std::range_error", zero_byte_message(268435457)))
  # Huge chunks: only the last eight elements of each reach its code, and
  # start + k runs past the 32-bit range.
  expect_identical(charToRaw(compress_logical(x, 1e9)), as.raw(c(0x41, 0x41, 0x8E)))
  expect_identical(
    charToRaw(compress_logical(x, .Machine$integer.max)),
    as.raw(c(0x41, 0x8E))
  )

  # Chunks of 4, the last one short (3 elements), 2^29 + 251 codes.
  codes <- charToRaw(compress_logical(x, 4L))
  rm(x)
  expect_identical(length(codes), as.integer(2^29 + 251))
  marked <- c(1, 2^29, 2^29 + 1, 2^29 + 2, 2^29 + 250, 2^29 + 251)
  expect_equal(which(codes != as.raw(0x41)), marked)
  # T F F F, F F F T, T F T T, T T T T, then T F F T and the short T F T.
  expect_identical(codes[marked], charToRaw("IBLPJF"))
})

test_that("a matrix of more than 2^31 - 1 cells has its rows coded and back", {
  skip_unless_long_vectors()
  n <- 2^28 + 3
  x <- matrix(FALSE, n, 8)
  expect_gt(length(x), .Machine$integer.max)
  # Every row T F T T F F T T but the last three, so that the character form
  # makes few distinct strings; cells past 2^31 are in the last columns.
  pattern <- c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE, TRUE, TRUE)
  for (j in which(pattern)) x[, j] <- TRUE
  x[n - 2, ] <- FALSE
  x[n - 1, ] <- TRUE
  x[n, ] <- rev(pattern)
  tail_rows <- n - 3:0
  want <- c("LD", "AA", "PP", "MN")

  codes <- compress_rows(x, 4)
  expect_equal(length(codes), n)
  expect_identical(codes[c(1, tail_rows)], c("LD", want))
  raw_codes <- compress_rows(x, 4, type = "raw")
  expect_identical(dim(raw_codes), c(as.integer(n), 2L))
  expect_identical(raw_codes[tail_rows, ], matrix(charToRaw(paste(want, collapse = "")), 4, byrow = TRUE))
  rm(x)
  gc()

  back <- decompress_rows(raw_codes, 4, 8)
  expect_identical(dim(back), c(as.integer(n), 8L))
  expect_identical(back[1, ], pattern)
  expect_identical(back[n, ], rev(pattern))
  expect_identical(back[n - 1, ], rep(TRUE, 8))
  rm(back)
  gc()
  from_strings <- decompress_rows(codes, 4, 8)
  expect_identical(from_strings[n, ], rev(pattern))
  expect_equal(sum(from_strings[, 1]), n - 1)
})
