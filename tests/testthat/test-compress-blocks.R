# Codes of blocks: what lets data too large for one call, or one machine, be
# compressed in pieces (the guide does it with a cluster). Blocks whose
# lengths are multiples of k hold whole chunks, so their codes, joined in
# order, are the code of the whole; a block that ends inside a chunk moves
# every later chunk boundary, and the joined codes are not.

# `x` cut into consecutive blocks of `size` elements (the last one shorter).
blocks_of <- function(x, size) unname(split(x, ceiling(seq_along(x) / size)))

test_that("codes of k-aligned blocks join into the code of the whole, in both forms", {
  local_saved_seed()
  set.seed(1804)
  mismatches <- mismatch_list()
  for (k in c(1:8, 9L, 16L, 64L)) {
    n <- 50L * k + sample(0:(k - 1L), 1) # the last chunk may be short
    x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(1, 3, 1))
    for (chunks_per_block in c(1L, 3L, 7L, 50L)) {
      blocks <- blocks_of(x, chunks_per_block * k)
      label <- sprintf("k = %d, n = %d, blocks of %d", k, n, chunks_per_block * k)
      raw <- do.call(c, lapply(blocks, compress_logical, k = k, type = "raw"))
      mismatches$check(identical(raw, compress_logical(x, k, type = "raw")), paste(label, "(raw)"))
      whole <- outcome(compress_logical(x, k))
      if (is.character(whole)) {
        joined <- paste(vapply(blocks, compress_logical, "", k = k), collapse = "")
        mismatches$check(identical(joined, whole), label)
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("codes of blocks that end inside a chunk do not join into the code of the whole", {
  # All TRUE: every full chunk has the largest code of its size, a short one
  # a smaller code, so a cut inside a chunk shows in the joined codes.
  mismatches <- mismatch_list()
  for (k in 2:7) {
    x <- rep(TRUE, 6L * k)
    whole <- compress_logical(x, k)
    for (cut in setdiff(seq_len(length(x) - 1L), seq(k, length(x), by = k))) {
      joined <- paste0(compress_logical(x[seq_len(cut)], k), compress_logical(x[-seq_len(cut)], k))
      mismatches$check(!identical(joined, whole), sprintf("k = %d, cut after %d", k, cut))
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("row codes of column blocks at multiples of k join into the row codes of the whole", {
  local_saved_seed()
  set.seed(1805)
  x <- matrix(sample(c(TRUE, FALSE, NA), 8L * 23L, replace = TRUE), 8L, 23L)
  for (k in c(1L, 2L, 5L, 7L)) {
    starts <- seq(1L, ncol(x), by = 2L * k)
    pieces <- lapply(starts, function(s) x[, s:min(s + 2L * k - 1L, ncol(x)), drop = FALSE])
    joined <- do.call(paste0, lapply(pieces, compress_rows, k = k))
    expect_identical(joined, compress_rows(x, k), info = sprintf("k = %d", k))
    raw <- do.call(cbind, lapply(pieces, compress_rows, k = k, type = "raw"))
    expect_identical(raw, compress_rows(x, k, type = "raw"), info = sprintf("k = %d, raw", k))
  }
  # Row blocks are rows: their codes simply follow one another.
  expect_identical(c(compress_rows(x[1:3, ], 5), compress_rows(x[4:8, ], 5)), compress_rows(x, 5))
  # Columns cut off a multiple of k do not join so.
  all_true <- matrix(TRUE, 2L, 6L)
  expect_false(identical(
    paste0(compress_rows(all_true[, 1:2], 3), compress_rows(all_true[, 3:6], 3)),
    compress_rows(all_true, 3)
  ))
})
