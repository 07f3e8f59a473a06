# What only a fresh session shows: the values looked up once, on a routine's
# first call, and the random-number state that every call saves on its way
# out (a fresh session has no .Random.seed until then).

test_that("the quote() that guards data is base R's, whatever a session defines first", {
  out <- run_fresh_r(c(
    "suppressPackageStartupMessages(library(velotarpin))",
    "quote <- function(x) stop(\"user's quote() ran\")",
    "cat(tryCatch(check_active(list(as.name('x'))), error = conditionMessage), '\\n')"
  ))
  expect_identical(trimws(out[[1]]), invalid_for_as_environment)
})

test_that("the random-number state is saved however a call ends", {
  calls <- list(
    list(name = "an allocation that fails",
         call = "decompress_logical(as.raw(rep(0x41, 2097152)), .Machine$integer.max, NULL)"),
    list(name = "an error in a method",
         call = "check_active(list(list(isActive = function() stop('no'))))"),
    list(name = "an error of the routine's own",
         call = "compress_logical(TRUE, 0)")
  )
  for (case in calls) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      "seeded <- function() exists('.Random.seed', envir = globalenv(), inherits = FALSE)",
      "before <- seeded()",
      sprintf("failed <- inherits(try(%s, silent = TRUE), 'try-error')", case$call),
      "cat(before, failed, seeded())"
    ))
    expect_identical(out, "FALSE TRUE TRUE", info = case$name)
  }
})
