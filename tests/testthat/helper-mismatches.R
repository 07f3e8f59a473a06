# Many generated cases checked as one expectation: each check() that does not
# hold records its label, and expect_no_mismatches() then fails listing every
# label recorded, where an expectation per case would repeat one fault
# hundreds of times. It fails too when nothing was checked, so a loop that
# ran over no case cannot pass. A test makes the list with mismatch_list(),
# calls its check(holds, label) for each case (holds: TRUE or FALSE), then
# expect_no_mismatches() on it.
mismatch_list <- function() {
  labels <- character()
  checked <- 0L
  list(
    check = function(holds, label) {
      stopifnot(is.logical(holds), length(holds) == 1L, !is.na(holds))
      checked <<- checked + 1L
      if (!holds) labels <<- c(labels, label)
      invisible(holds)
    },
    checked = function() checked,
    labels = function() labels
  )
}

expect_no_mismatches <- function(mismatches, info = NULL) {
  labels <- mismatches$labels()
  checked <- mismatches$checked()
  message <- if (checked == 0L) {
    "nothing was checked"
  } else {
    sprintf("%d of %d checks did not hold:\n%s", length(labels), checked, paste(labels, collapse = "\n"))
  }
  testthat::expect(checked > 0L && length(labels) == 0L, message, info = info)
  invisible(labels)
}
