# decompress_logical(): codes of either kind read back, the elements no code
# holds, and every check in its order.

# A vector whose chunks never encode as the zero byte, for string codes: from
# k = 8 on the last element of every chunk is FALSE, keeping its value even.
string_safe <- function(x, k) {
  if (k >= 8) {
    x[c(if (length(x) >= k) seq(k, length(x), by = k), length(x))] <- FALSE
  }
  x
}

test_that("codes of both kinds read back over k = 1 to 20, NA and short last chunks included", {
  local_saved_seed()
  set.seed(8201)
  mismatches <- mismatch_list()
  for (k in 1:20) {
    for (n in unique(c(1, k - 1, k, k + 1, 3 * k - 1, 7 * k + 2, 250))) {
      if (n < 1) next
      x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE)
      kinds <- list(
        raw = list(x = x, code = compress_logical(x, k, type = "raw")),
        character = list(x = string_safe(x, k), code = compress_logical(string_safe(x, k), k))
      )
      for (kind in names(kinds)) {
        v <- kinds[[kind]]$x
        got <- decompress_logical(kinds[[kind]]$code, k, n)
        bytes <- kinds[[kind]]$code
        if (is.character(bytes)) bytes <- charToRaw(bytes)
        ok <- identical(got, decode_reference(bytes, k, n)) &&
          (k > 8 || identical(got, !is.na(v) & v))
        mismatches$check(ok, sprintf("%s, n = %d, k = %d", kind, n, k))
      }
    }
  }
  expect_no_mismatches(mismatches)
  # n = NULL: every chunk full.
  expect_identical(decompress_logical("CDCB", 2, NULL), c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE))
})

test_that("from k = 9 on, all but the last eight elements of a chunk are NA", {
  for (k in c(9L, 10L, 16L, 20L)) {
    n <- 3L * k - 1L # two full chunks and a short one of k - 1
    got <- decompress_logical(compress_logical(rep(TRUE, n), k, type = "raw"), k, n)
    held <- c(k, k, k - 1L) # chunk lengths
    want <- unlist(lapply(held, function(len) c(rep(NA, len - 8), rep(TRUE, 8))))
    expect_identical(got, want, info = sprintf("k = %d", k))
  }
})

test_that("a raw zero byte is a chunk worth 191 at k = 8", {
  x <- c(TRUE, FALSE, rep(TRUE, 6), FALSE, TRUE)
  code <- compress_logical(x, 8, type = "raw")
  expect_identical(code, as.raw(c(0x00, 0x42)))
  expect_identical(decompress_logical(code, 8, 10), x)
})

test_that("a string's bytes of 0x80 and above are read as they are, whatever its encoding mark", {
  x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, FALSE)
  code <- compress_logical(x, 7) # two bytes above 0x7F
  expect_identical(charToRaw(code), as.raw(c(0x9E, 0x43)))
  expect_identical(decompress_logical(code, 7, 14), x)
  utf8 <- rawToChar(as.raw(c(0xC3, 0xA9))) # "é" in UTF-8
  Encoding(utf8) <- "UTF-8"
  latin1 <- utf8
  Encoding(latin1) <- "latin1"
  want <- decode_reference(as.raw(c(0xC3, 0xA9)), 8, 16)
  expect_identical(decompress_logical(utf8, 8, 16), want)
  expect_identical(decompress_logical(latin1, 8, 16), want)
})

test_that("an empty code with n = 0 or NULL is logical(0) whatever k's value", {
  for (code in list("", raw(0))) {
    for (n in list(NULL, 0L, 0)) {
      for (k in list(1L, 0L, NA_integer_)) {
        expect_identical(decompress_logical(code, k, n), logical(0))
      }
    }
  }
})

test_that("each failure has its message and classes, checked in order", {
  big_k <- .Machine$integer.max
  cases <- list(
    # 1. k, converted first: wins over a bad n and a bad code
    "k not a number" = list(
      call = quote(decompress_logical(NA_character_, "2", TRUE)),
      class = "Rcpp::not_compatible", message = type_message("character", "integer")
    ),
    "k of length 2" = list(
      call = quote(decompress_logical("A", 1:2, NULL)),
      class = "Rcpp::not_compatible", message = extent_message(2)
    ),
    # 2. n, before the code
    "n logical" = list(
      call = quote(decompress_logical(NA_character_, 1, TRUE)),
      class = "std::invalid_argument", message = bad_n_message
    ),
    # 3. code, before k's range
    "code NA" = list(
      call = quote(decompress_logical(NA_character_, 0, 1)),
      class = "std::invalid_argument", message = bad_code_message
    ),
    # 4. k's range, once the code is not empty (or n asks for elements)
    "k below 1" = list(
      call = quote(decompress_logical("A", 0L, 1)),
      class = "std::invalid_argument", message = bad_k_message(0)
    ),
    "k NA, empty code, n = 1" = list(
      call = quote(decompress_logical("", NA, 1)),
      class = "std::invalid_argument", message = bad_k_message("NA")
    ),
    # 5. n = NULL: more elements than a vector can have (compared, not multiplied)
    "too many elements" = list(
      call = quote(decompress_logical(raw(2097153), big_k, NULL)),
      class = "std::invalid_argument", message = too_many_elements_message(2097153, big_k)
    ),
    # 6. the code's length
    "code too short" = list(
      call = quote(decompress_logical("CDCB", 2, 9)),
      class = "std::invalid_argument", message = code_length_message(4, 9, 2)
    ),
    "n = 0, code not empty" = list(
      call = quote(decompress_logical("A", 3, 0)),
      class = "std::invalid_argument", message = code_length_message(1, 0, 3)
    ),
    # 7. the first byte its chunk cannot have: 1-based, upper-case hex, m
    "byte of a full chunk" = list(
      call = quote(decompress_logical("ABIA", 3, 12)),
      class = "std::invalid_argument", message = byte_range_message(3, 0x49, 3)
    ),
    "byte below 'A' wraps round" = list(
      call = quote(decompress_logical(as.raw(c(0x41, 0x40)), 7, 14)),
      class = "std::invalid_argument", message = byte_range_message(2, 0x40, 7)
    ),
    "byte of a short last chunk" = list(
      call = quote(decompress_logical(as.raw(c(0x00, 0xC0, 0x49)), 8, 19)),
      class = "std::invalid_argument", message = byte_range_message(3, 0x49, 3)
    ),
    "high byte in a string" = list(
      call = quote(decompress_logical(rawToChar(as.raw(c(0x42, 0xE9))), 2, 4)),
      class = "std::invalid_argument", message = byte_range_message(2, 0xE9, 2)
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_cpp_error(eval(case$call), case$class, case$message, info = label)
  }
})

test_that("n is required: without it the call stops in R, before any other check", {
  # The worked example of a vector of seven: read as full chunks it would
  # give eight values, the last chunk wrong, so nothing is guessed.
  want <- r_error(missing_n_message)
  cases <- list(
    "valid code and k" = quote(decompress_logical("CDCB", 2)),
    "n named but empty" = quote(decompress_logical("CDCB", 2, n = )),
    "k not a number" = quote(decompress_logical("CDCB", "2")),
    "code NA, k of length 2" = quote(decompress_logical(NA_character_, 1:2)),
    "missing in the caller" = quote((function(len) decompress_logical("CDCB", 2, len))())
  )
  for (label in names(cases)) {
    expect_identical(outcome(eval(cases[[label]]), call = TRUE), c(want, call = "NULL"), info = label)
  }
  # n = NULL is still the length of full chunks, and a given n still wins.
  expect_identical(decompress_logical("CDCB", 2, NULL), decompress_logical("CDCB", 2, 8))
  expect_identical(decompress_logical("CDCB", 2, 7), c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE))
})

test_that("n is a whole number from 0 to 2^52 in an unclassed integer or double", {
  refused <- list(
    "logical" = NA, "NA_integer_" = NA_integer_, "NA_real_" = NA_real_, "NaN" = NaN,
    "negative" = -1L, "fraction" = 1.5, "above 2^52" = 2^52 + 1024, "Inf" = Inf,
    "length 2" = c(4, 4), "length 0" = integer(0), "string" = "4",
    "factor" = factor(4), "classed double" = structure(4, class = "difftime"),
    "complex" = 4 + 0i, "list" = list(4)
  )
  for (label in names(refused)) {
    expect_cpp_error(decompress_logical("CDCB", 2, refused[[label]]), "std::invalid_argument", bad_n_message, info = label)
  }
  # A whole double, an integer with names and the top of the range are lengths.
  expect_identical(decompress_logical("CDCB", 2, 7), decompress_logical("CDCB", 2, c(n = 7L)))
  expect_cpp_error(
    decompress_logical("A", 1, 2^52),
    "std::invalid_argument", code_length_message(1, 2^52, 1),
    info = "2^52"
  )
})

test_that("a result larger than memory fails with R's own error and nothing else changes", {
  # 2097152 bytes in chunks of 2^31 - 1 describe just under 2^52 elements:
  # every check passes and only the allocation can fail.
  err <- caught(decompress_logical(as.raw(rep(0x41, 2097152)), .Machine$integer.max, NULL))
  expect_s3_class(err, "error")
  expect_false(inherits(err, "C++Error"))
  expect_match(conditionMessage(err), "^cannot allocate vector")
  expect_identical(decompress_logical("CB", 2, NULL), c(TRUE, FALSE, FALSE, TRUE))
})

test_that("a character code must be a single string", {
  for (code in list(c("B", "A"), c("B", NA), character(0))) {
    expect_cpp_error(decompress_logical(code, 1, 1), "std::invalid_argument", bad_code_message,
      info = deparse(code)
    )
  }
})
