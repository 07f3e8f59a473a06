# A TRUE is any value other than 0 and NA: a logical vector made by readBin()
# (or by C code) may store TRUE as 2, -1 or INT_MAX, and R reads each of
# them as TRUE. Compression codes such a vector as its canonical twin, in
# both forms, and decompression reads the code back.

# A logical vector whose elements are stored as the given 32-bit words
# (NA_integer_ is NA's word), through readBin() as a user would meet one.
logical_from_words <- function(words) {
  bytes <- writeBin(as.integer(words), raw(), endian = "little")
  readBin(bytes, "logical", n = length(words), endian = "little")
}

# TRUEs that are not 1: each sets a bit between bit 1 and bit 30, or is
# 0x80000001 (NA's bit with bit 0), which is TRUE as well.
odd_trues <- c(2L, 3L, -1L, .Machine$integer.max, -2147483647L, 256L, 1073741824L, -2L)

test_that("a TRUE stored as 2 codes as TRUE and decodes back", {
  y <- readBin(as.raw(c(2, 0, 0, 0, 0, 0, 0, 0)), "logical", n = 2)
  expect_identical(y, c(TRUE, FALSE))
  expect_identical(compress_logical(y, 1), "BA")
  expect_identical(compress_logical(y, 1, type = "raw"), charToRaw("BA"))
  expect_identical(compress_logical(y, 2), "C")
  expect_identical(decompress_logical(compress_logical(y, 1), 1, 2), c(TRUE, FALSE))
})

test_that("every odd TRUE alone, in every place of a chunk, codes as 1 does", {
  mismatches <- mismatch_list()
  for (word in odd_trues) {
    for (k in 1:9) {
      for (at in seq_len(k)) {
        words <- integer(k)
        words[at] <- word
        y <- logical_from_words(words)
        want <- compress_logical(!is.na(y) & y, k, type = "raw")
        mismatches$check(
          identical(compress_logical(y, k, type = "raw"), want),
          sprintf("word %d, k = %d, place %d", word, k, at)
        )
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("vectors with odd TRUEs give their canonical twin's codes, in both forms", {
  local_saved_seed()
  set.seed(1604)
  mismatches <- mismatch_list()
  for (k in c(1:9, 16, 63, 64, 65, 1000)) {
    for (n in c(1, k - 1, k, k + 1, 7 * k + 3, 2000)) {
      if (n < 1) next
      for (share in c(0.01, 0.5)) {
        # Mostly canonical words, so that the odd ones come after codes that
        # a read of the words as they are would get right.
        words <- sample(c(0L, 1L, NA_integer_), n, replace = TRUE)
        odd <- runif(n) < share
        words[odd] <- sample(odd_trues, sum(odd), replace = TRUE)
        y <- logical_from_words(words)
        twin <- !is.na(y) & y
        label <- sprintf("k = %d, n = %d, share %.2f", k, n, share)
        raw_code <- compress_logical(y, k, type = "raw")
        mismatches$check(
          identical(raw_code, compress_logical(twin, k, type = "raw")) &&
            identical(raw_code, codes_reference(y, k)),
          paste("raw:", label)
        )
        mismatches$check(
          identical(outcome(compress_logical(y, k)), outcome(compress_logical(twin, k))),
          paste("character:", label)
        )
        # Every element the code holds comes back as R reads it; the rest
        # (all but the last eight of a longer chunk) as NA.
        back <- decompress_logical(raw_code, k, length(y))
        held <- !is.na(back)
        mismatches$check(
          identical(back[held], twin[held]) && identical(back, decode_reference(raw_code, k, n)),
          paste("round trip:", label)
        )
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("an odd TRUE in a chunk's unread elements changes nothing", {
  # From k = 9 on only a chunk's last eight elements reach its code.
  words <- c(rep(2L, 4), rep(0L, 8), 1L)
  y <- logical_from_words(words)
  expect_identical(compress_logical(y, 12), "AB")
  expect_identical(compress_logical(y, 12, type = "raw"), charToRaw("AB"))
})
