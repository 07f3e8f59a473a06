# compress_logical(type = "raw"): the same codes as the string, as bytes, with
# no zero-byte error; its own argument rules.

test_that("raw codes are the string's bytes, and hold the zero byte too", {
  local_saved_seed()
  set.seed(8101)
  mismatches <- mismatch_list()
  for (k in 1:20) {
    for (n in c(1, k - 1, k, k + 1, 5 * k + 3, 300)) {
      if (n < 1) next
      # mostly TRUE, so chunks worth 191 (the zero byte) turn up from k = 8
      x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(8, 1, 1))
      got <- compress_logical(x, k, type = "raw")
      string <- outcome(compress_reference(x, k))
      # A string code must be these bytes; where the string cannot exist the
      # raw code still holds every chunk, as decoding shows.
      ok <- if (is.character(string)) {
        identical(got, charToRaw(string))
      } else {
        decoded <- decode_reference(got, k, n)
        known <- !is.na(decoded)
        any(got == as.raw(0)) && identical(decoded[known], (!is.na(x) & x)[known])
      }
      mismatches$check(ok, sprintf("n = %d, k = %d", n, k))
    }
  }
  expect_no_mismatches(mismatches)
  expect_identical(
    compress_logical(c(TRUE, FALSE, rep(TRUE, 6)), 8, type = "raw"),
    as.raw(0x00)
  )
})

test_that("an empty vector gives raw(0) whatever the chunk size's value", {
  for (k in list(1L, 0L, -3L, NA)) {
    expect_identical(compress_logical(logical(0), k, type = "raw"), raw(0), info = format(k))
  }
})

test_that("raw compression refuses what compression refuses, in the same order", {
  cases <- list(
    "k below 1" = list(x = TRUE, k = 0L, class = "std::invalid_argument", message = bad_k_message(0)),
    "k NA" = list(x = TRUE, k = NA_integer_, class = "std::invalid_argument", message = bad_k_message("NA")),
    "k not a number, checked before x" = list(
      x = list(), k = "1", class = "Rcpp::not_compatible", message = type_message("character", "integer")
    ),
    "x not logical" = list(x = list(), k = 1L, class = "Rcpp::not_compatible", message = not_logical_message("list"))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_cpp_error(compress_logical(case$x, case$k, type = "raw"), case$class, case$message, info = label)
  }
})

test_that("type is matched by match.arg()", {
  x <- c(TRUE, FALSE, TRUE)
  expect_identical(compress_logical(x, 1, type = "r"), charToRaw("BAB"))
  expect_identical(compress_logical(x, 1, type = "char"), "BAB")
  expect_identical(compress_logical(x, 1), "BAB")
  expect_error(compress_logical(x, 1, type = "bytes"), class = "simpleError")
  expect_error(compress_logical(x, 1, type = c("raw", "character")))
})
