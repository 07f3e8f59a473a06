test_that("the package loads and both routines answer", {
  expect_identical(compress_logical(c(TRUE, FALSE, TRUE), 1L), "BAB")
  e <- new.env()
  e$isActive <- function() TRUE
  expect_identical(check_active(list(e)), TRUE)
})
