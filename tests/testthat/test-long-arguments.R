test_that("a long vector as the chunk size is refused with its full length", {
  skip_if_not(
    identical(Sys.getenv("VELOTARPIN_TEST_LONG"), "true"),
    "set VELOTARPIN_TEST_LONG=true to run (needs about 2 GB of memory)"
  )
  k <- raw(2^31 + 5)
  err <- tryCatch(compress_logical(TRUE, k), error = identity)
  expect_identical(
    class(err),
    c("Rcpp::not_compatible", "C++Error", "error", "condition")
  )
  expect_identical(
    conditionMessage(err),
    "Expecting a single value: [extent=2147483653]."
  )
  rm(k)
  # The failure took the normal exit, so the routine still works.
  expect_identical(compress_logical(c(TRUE, FALSE), 1L), "BA")
})
