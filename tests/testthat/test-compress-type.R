# The `type` argument of compress_logical() and compress_rows(): exactly
# match.arg()'s meaning and errors, though the wrappers answer the common
# values without calling it.

# What match.arg() makes of a `type`, asked from a function with the
# wrappers' formals: "character", "raw", or its error (message and call).
match_arg_type <- function(type) {
  f <- function(x, k, type = c("character", "raw")) match.arg(type)
  if (missing(type)) outcome(f(), call = TRUE) else outcome(f(type = type), call = TRUE)
}

type_values <- list(
  "character" = "character", "raw" = "raw", "r" = "r", "ra" = "ra", "c" = "c",
  "char" = "char", "named \"raw\"" = c(kind = "raw"), "both, in order" = c("character", "raw"),
  "NULL" = NULL, "both, reversed" = c("raw", "character"), "\"\"" = "", "NA" = NA_character_,
  "upper case" = "RAW", "unknown" = "bytes", "longer than a choice" = "rawer",
  "character(0)" = character(0), "a number" = 1, "TRUE" = TRUE, "a factor" = factor("raw"),
  "a list" = list("raw")
)

test_that("compress_logical() reads type as match.arg() does, its errors and their calls included", {
  x <- c(TRUE, FALSE, TRUE, NA, TRUE)
  forms <- list(
    character = outcome(.Call(velotarpin:::`_velotarpin_compress_logical_cpp`, x, 2L)),
    raw = outcome(.Call(velotarpin:::`_velotarpin_compress_logical_raw`, x, 2L))
  )
  bad <- character()
  for (label in names(type_values)) {
    type <- type_values[[label]]
    want <- match_arg_type(type)
    if (is.character(want)) want <- forms[[want]]
    # NULL has to be passed as a value, not dropped from a list of arguments.
    got <- outcome(compress_logical(x, 2L, type = type), call = is.list(want))
    if (!identical(got, want)) bad <- c(bad, label)
  }
  expect_identical(bad, character())
  expect_identical(compress_logical(x, 2L), forms$character)
  # A bad type is refused before x or k is looked at.
  expect_identical(
    outcome(compress_logical("not logical", "not a size", type = "bytes"), call = TRUE),
    match_arg_type("bytes")
  )
})

test_that("compress_rows() reads type as match.arg() does, its errors and their calls included", {
  m <- matrix(c(TRUE, FALSE, TRUE, NA, TRUE, FALSE), 2L)
  forms <- list(
    character = compress_rows_reference(m, 2L),
    raw = compress_rows_reference(m, 2L, raw = TRUE)
  )
  bad <- character()
  for (label in names(type_values)) {
    type <- type_values[[label]]
    want <- match_arg_type(type)
    if (is.character(want)) want <- forms[[want]]
    got <- outcome(compress_rows(m, 2L, type = type), call = is.list(want))
    if (!identical(got, want)) bad <- c(bad, label)
  }
  expect_identical(bad, character())
  expect_identical(compress_rows(m, 2L), forms$character)
  expect_identical(
    outcome(compress_rows("not a matrix", "not a size", type = "bytes"), call = TRUE),
    match_arg_type("bytes")
  )
})
