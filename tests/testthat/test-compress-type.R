# The `type` argument of compress_logical(), compress_rows() and
# row_patterns(): exactly match.arg()'s meaning and errors, though the
# wrappers answer the common values without calling it.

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

# Each wrapper with a `type`, on an input of its own, with its two forms; the
# row routines share one matrix.
typed_matrix <- matrix(c(TRUE, FALSE, TRUE, NA, TRUE, FALSE), 2L)
typed_wrappers <- list(
  list(
    name = "compress_logical()",
    call = function(type) compress_logical(c(TRUE, FALSE, TRUE, NA, TRUE), 2L, type = type),
    default = function() compress_logical(c(TRUE, FALSE, TRUE, NA, TRUE), 2L),
    refused = function() compress_logical("not logical", "not a size", type = "bytes"),
    forms = list(
      character = outcome(.Call(velotarpin:::`_velotarpin_compress_logical_cpp`, c(TRUE, FALSE, TRUE, NA, TRUE), 2L)),
      raw = outcome(.Call(velotarpin:::`_velotarpin_compress_logical_raw`, c(TRUE, FALSE, TRUE, NA, TRUE), 2L))
    )
  ),
  list(
    name = "compress_rows()",
    call = function(type) compress_rows(typed_matrix, 2L, type = type),
    default = function() compress_rows(typed_matrix, 2L),
    refused = function() compress_rows("not a matrix", "not a size", type = "bytes"),
    refused_frame = function() compress_rows(data.frame(a = factor("x")), 1L, type = "bytes"),
    forms = list(
      character = compress_rows_reference(typed_matrix, 2L),
      raw = compress_rows_reference(typed_matrix, 2L, raw = TRUE)
    )
  ),
  list(
    name = "row_patterns()",
    call = function(type) row_patterns(typed_matrix, 2L, type = type),
    default = function() row_patterns(typed_matrix, 2L),
    refused = function() row_patterns("not a matrix", "not a size", type = "bytes"),
    refused_frame = function() row_patterns(data.frame(a = factor("x")), 1L, type = "bytes"),
    forms = list(
      character = row_patterns_reference(typed_matrix, 2L),
      raw = row_patterns_reference(typed_matrix, 2L, raw = TRUE)
    )
  )
)

test_that("type is read as match.arg() reads it, its errors and their calls included", {
  for (wrapper in typed_wrappers) {
    mismatches <- mismatch_list()
    for (label in names(type_values)) {
      type <- type_values[[label]]
      want <- match_arg_type(type)
      if (is.character(want)) want <- wrapper$forms[[want]]
      # NULL has to be passed as a value, not dropped from a list of arguments.
      got <- outcome(wrapper$call(type), call = is.list(want))
      mismatches$check(identical(got, want), label)
    }
    expect_no_mismatches(mismatches, info = wrapper$name)
    expect_identical(outcome(wrapper$default()), wrapper$forms$character, info = wrapper$name)
    # A bad type is refused before x or k is looked at, a data frame's
    # columns included.
    expect_identical(outcome(wrapper$refused(), call = TRUE), match_arg_type("bytes"), info = wrapper$name)
    if (!is.null(wrapper$refused_frame)) {
      expect_identical(outcome(wrapper$refused_frame(), call = TRUE), match_arg_type("bytes"), info = wrapper$name)
    }
  }
})
