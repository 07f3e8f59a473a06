# Runs R code (a character vector of lines) in a fresh R process that sees the
# same libraries as this one, and returns its output lines. The process must
# exit cleanly: a crash or an error at top level fails the calling test.
# For what a single session keeps (a lookup made once, the random-number
# state, memory): here each case starts from nothing.
run_fresh_r <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  out <- system2(
    file.path(R.home("bin"), "Rscript"),
    c("--vanilla", shQuote(script)),
    stdout = TRUE,
    stderr = FALSE,
    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  )
  testthat::expect_null(attr(out, "status"))
  out
}
