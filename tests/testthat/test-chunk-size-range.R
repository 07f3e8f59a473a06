# A double chunk size beyond the integer range is refused where it is
# converted, naming the value given, by every routine that takes one: before
# the other arguments are looked at, with no coercion warning.

routines_taking_k <- list(
  compress = function(k, x = c(TRUE, FALSE)) compress_logical(x, k),
  "compress, raw" = function(k, x = c(TRUE, FALSE)) compress_logical(x, k, type = "raw"),
  decompress = function(k, x = c(TRUE, FALSE)) decompress_logical(as.raw(0x41), k, NULL)
)

test_that("a double k outside the integer range names the value given", {
  cases <- list(
    list(k = 2^31, want = big_k_message("2147483648")),
    list(k = 1e10, want = big_k_message("10000000000")),
    list(k = 3e9 + 0.5, want = big_k_message("3000000000.5")),
    list(k = 1.5e300, want = big_k_message("1.5e+300")),
    list(k = Inf, want = big_k_message("Inf")),
    list(k = -2^31, want = bad_k_message("-2147483648")),
    list(k = -3e9, want = bad_k_message("-3000000000")),
    list(k = -Inf, want = bad_k_message("-Inf"))
  )
  for (case in cases) {
    for (name in names(routines_taking_k)) {
      routine <- routines_taking_k[[name]]
      label <- paste(name, format(case$k))
      # A coercion warning would be caught here in place of the error.
      got <- outcome(routine(case$k), catch = "warning")
      expect_identical(got, cpp_error("std::invalid_argument", case$want), info = label)
      # Refused even with nothing to cut, and before x is looked at.
      expect_cpp_error(routine(case$k, x = logical(0)), "std::invalid_argument", case$want,
        info = paste(label, "empty")
      )
    }
    expect_cpp_error(compress_logical(list(), case$k), "std::invalid_argument", case$want,
      info = paste("before x", format(case$k))
    )
  }
})

test_that("the doubles just inside the integer range convert as before", {
  x <- c(TRUE, FALSE, TRUE)
  expect_identical(compress_logical(x, 2147483647.9), compress_logical(x, .Machine$integer.max))
  expect_identical(compress_logical(x, 2.9), compress_logical(x, 2L))
  expect_cpp_error(compress_logical(x, -2147483647.5), "std::invalid_argument", bad_k_message("-2147483647"))
  # NA and NaN are still missing values, not out of range.
  for (k in list(NA_real_, NaN)) {
    expect_cpp_error(compress_logical(x, k), "std::invalid_argument", bad_k_message("NA"))
  }
})
