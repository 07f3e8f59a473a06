# The compression kernel has one unrolled path per chunk size from 1 to 8, one
# for larger chunks that reads only the last eight elements of each, and a
# separate path for a short last chunk. Each is driven here at the lengths
# where those paths meet, against the plain-R model in
# helper-codes.R. (Element patterns other than 0, 1 and NA cannot
# be made from R; the kernel fuzzer in tools/fuzz covers those.)

local_kernel_seed <- function(seed, envir = parent.frame()) {
  local_saved_seed(envir)
  set.seed(seed)
}

mismatches_against_reference <- function(cases) {
  mismatches <- mismatch_list()
  for (case in cases) {
    got <- outcome(compress_logical(case$x, case$k))
    want <- outcome(compress_reference(case$x, case$k))
    mismatches$compare(got, want, sprintf("%s: n = %d, k = %d", case$label, length(case$x), case$k),
      input = list(n = length(case$x), k = case$k), cells = chunk_cells(case$x, case$k)
    )
  }
  mismatches
}

test_that("every unrolled chunk size from 1 to 8 matches the model, with and without a short last chunk", {
  local_kernel_seed(4101)
  cases <- list()
  for (k in 1:8) {
    # every remainder of a short last chunk, around a few full chunks and
    # around a long run of them
    for (n in c(seq_len(3 * k + 1), 40 * k + 0:(k - 1), 1000 * k + c(0, k - 1))) {
      # mostly TRUE, so high bits and (from k = 8) zero bytes turn up too
      x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(6, 1, 1))
      cases[[length(cases) + 1L]] <- list(label = "mixed", x = x, k = k)
      cases[[length(cases) + 1L]] <- list(label = "all TRUE", x = rep(TRUE, n), k = k)
    }
  }
  expect_no_mismatches(mismatches_against_reference(cases))
})

test_that("all-TRUE full chunks give the largest code of each unrolled size", {
  # 65 + 2^k - 1, mod 256: the one input where every bit of the tree is set
  want <- c(0x42, 0x44, 0x48, 0x50, 0x60, 0x80, 0xC0, 0x40)
  for (k in 1:8) {
    got <- charToRaw(compress_logical(rep(TRUE, 5 * k), k))
    expect_identical(got, as.raw(rep(want[[k]], 5)), info = sprintf("k = %d", k))
  }
})

test_that("the bit of each position in an unrolled chunk is its own", {
  # One TRUE at position p of every chunk (and NA everywhere else) must give
  # 65 + 2^(k - p) in every chunk: a tree that shifts a half by the wrong
  # amount, or pairs the wrong elements, moves the bit.
  mismatches <- mismatch_list()
  for (k in 1:8) {
    for (p in seq_len(k)) {
      x <- rep(NA, 7 * k)
      x[seq(p, 7 * k, by = k)] <- TRUE
      got <- charToRaw(compress_logical(x, k))
      want <- as.raw(rep(65 + 2^(k - p), 7))
      mismatches$compare(got, want, sprintf("k = %d, p = %d", k, p),
        input = list(n = length(x), k = k), cells = chunk_cells(x, k)
      )
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("chunks of 9 or more match the model, whatever precedes their last eight elements", {
  local_kernel_seed(4102)
  cases <- list()
  for (k in c(9L, 10L, 15L, 16L, 17L, 31L, 32L, 33L, 40L, 64L, 65L, 1000L)) {
    # full chunks only, then short last chunks of fewer than, exactly and
    # more than eight elements, then a single chunk shorter than k
    for (n in unique(c(k, 3L * k, 3L * k + c(1L, 7L, 8L, 9L), 3L * k + k - 1L, k - 1L, 8L, 5L))) {
      x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(6, 1, 1))
      cases[[length(cases) + 1L]] <- list(label = "mixed", x = x, k = k)
    }
  }
  expect_no_mismatches(mismatches_against_reference(cases))
})

test_that("in chunks of 9 or more only the last eight elements reach the code", {
  for (k in c(9L, 16L, 33L, 1000L)) {
    chunks <- 6L
    n <- chunks * k
    last8 <- rep(seq_len(8) - 8L, chunks) + rep(seq_len(chunks) * k, each = 8)
    # Everything but the last eight elements of each chunk TRUE: those
    # elements are shifted out of the low byte, so every code is "A".
    before <- rep(TRUE, n)
    before[last8] <- FALSE
    expect_identical(compress_logical(before, k), strrep("A", chunks), info = sprintf("k = %d", k))
    # Only the last eight TRUE (with the first of them FALSE, to stay clear
    # of a zero byte): 65 + 127 in every chunk, whatever k is.
    tail_only <- rep(FALSE, n)
    tail_only[last8] <- TRUE
    tail_only[last8[seq(1, length(last8), by = 8)]] <- FALSE
    expect_identical(
      charToRaw(compress_logical(tail_only, k)), as.raw(rep(0xC0, chunks)),
      info = sprintf("k = %d", k)
    )
  }
})

test_that("a zero byte is found in the first, a middle and the last chunk of each path", {
  # 191, the value that encodes as 0x00: TRUE FALSE then six TRUE as the
  # last eight elements of a chunk; for k = 8 the whole chunk.
  zero_tail <- c(TRUE, FALSE, rep(TRUE, 6))
  for (k in c(8L, 9L, 16L, 64L)) {
    chunks <- 5L
    for (at in c(1L, 3L, chunks)) {
      x <- rep(FALSE, chunks * k)
      x[(at * k - 7L):(at * k)] <- zero_tail
      expect_identical(
        outcome(compress_logical(x, k)),
        cpp_error("std::range_error", zero_byte_message(at)),
        info = sprintf("k = %d, chunk %d", k, at)
      )
    }
  }
})

test_that("a long code of high bytes reaches R whole, byte for byte", {
  # Every code 0xC0 (seven TRUE, k = 7): the string is made from the code's
  # own length, so a length off by one, or a stop at some byte, shows here.
  for (chunks in c(1L, 2L, 4095L, 4096L, 4097L, 100000L)) {
    got <- compress_logical(rep(TRUE, 7L * chunks), 7L)
    expect_identical(nchar(got, type = "bytes"), chunks)
    expect_identical(Encoding(got), "unknown")
    expect_true(all(charToRaw(got) == as.raw(0xC0)), label = sprintf("%d chunks of 0xC0", chunks))
  }
})
