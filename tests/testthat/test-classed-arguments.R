# Classed vectors whose storage is not their value: a factor (its integers
# are level numbers) and a bit64 integer64 (its doubles are the bits of
# 64-bit integers) are refused as x and as k by every routine that takes
# them, in the words of the conversions, rather than read as their storage.
# Other classed vectors are still read by their storage.
#
# The native check looks at the class alone, so most cases use an integer64
# made by hand; the last block runs the same refusals on bit64's own values.

as_integer64_bits <- function(x) structure(x, class = "integer64")
factor_matrix <- function() structure(factor(c("a", "b", "a", "b")), dim = c(2L, 2L))
integer64_matrix <- function() structure(as_integer64_bits(c(0, 1, 1, 0)), dim = c(2L, 2L))

# A data frame of the columns given, made without data.frame(), which would
# want bit64's methods for an integer64 column; as many rows as the first
# column has (a matrix or data frame column included).
frame_of <- function(...) {
  columns <- list(...)
  structure(columns, row.names = .set_row_names(NROW(columns[[1]])), class = "data.frame")
}

# S4 classes that contain a factor and a logical vector, defined where they
# leave no trace.
class_home <- new.env()
s4_factor <- methods::setClass("velotarpin_factor", contains = "factor", where = class_home)
s4_logical <- methods::setClass("velotarpin_flags", contains = "logical", where = class_home)

refused_x <- function(class) not_compatible(type_message(class, "logical"))
refused_k <- function(class) not_compatible(type_message(class, "integer"))
refused_rows <- cpp_error("std::invalid_argument", not_matrix_message)

# Every routine that takes k, called with a good value for everything else.
k_takers <- list(
  "compress_logical()" = function(k) compress_logical(c(TRUE, FALSE), k),
  "compress_logical(type = 'raw')" = function(k) compress_logical(c(TRUE, FALSE), k, type = "raw"),
  "decompress_logical()" = function(k) decompress_logical("B", k, 1),
  "compress_rows()" = function(k) compress_rows(matrix(TRUE, 2, 2), k),
  "compress_rows(type = 'raw')" = function(k) compress_rows(matrix(TRUE, 2, 2), k, type = "raw"),
  "decompress_rows()" = function(k) decompress_rows("B", k, 1),
  "row_patterns()" = function(k) row_patterns(matrix(TRUE, 2, 2), k),
  "row_patterns(type = 'raw')" = function(k) row_patterns(matrix(TRUE, 2, 2), k, type = "raw")
)

test_that("x of compress_logical() may not be a factor or an integer64, in either type", {
  cases <- list(
    "factor" = list(x = factor(c("FALSE", "TRUE", "FALSE")), want = refused_x("factor")),
    "ordered factor" = list(x = ordered(c("b", "a")), want = refused_x("factor")),
    "factor subclass" = list(x = structure(1:2, levels = c("a", "b"), class = c("mine", "factor")), want = refused_x("factor")),
    "S4 class containing a factor" = list(x = s4_factor(factor(c("a", "b"))), want = refused_x("factor")),
    "factor without levels" = list(x = structure(0L, class = "factor"), want = refused_x("factor")),
    "empty factor, k 0" = list(x = factor(character(0)), k = 0L, want = refused_x("factor")),
    "integer64" = list(x = as_integer64_bits(c(0, 1)), want = refused_x("integer64")),
    "empty integer64" = list(x = as_integer64_bits(numeric(0)), want = refused_x("integer64")),
    # k is converted first: its extent, then its type
    "factor, k of length 2" = list(x = factor("a"), k = 1:2, want = not_compatible(extent_message(2))),
    "integer64, k a string" = list(x = as_integer64_bits(1), k = "1", want = refused_k("character")),
    # other classes are read by their storage, as before
    "Date" = list(x = structure(c(0, 1), class = "Date"), want = "AB"),
    "difftime" = list(x = as.difftime(c(2, 0), units = "secs"), want = "BA"),
    "a class of one's own" = list(x = structure(c(TRUE, FALSE), class = "flags"), want = "BA"),
    "S4 class containing a logical" = list(x = s4_logical(c(FALSE, TRUE)), want = "AB")
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    k <- if (is.null(case$k)) 1L else case$k
    want_raw <- if (is.character(case$want)) charToRaw(case$want) else case$want
    expect_identical(outcome(compress_logical(case$x, k)), case$want, info = label)
    expect_identical(outcome(compress_logical(case$x, k, type = "raw")), want_raw, info = label)
  }
})

test_that("k of every routine may not be a factor or an integer64; its extent is checked first", {
  cases <- list(
    "factor" = list(k = factor("2"), want = refused_k("factor")),
    "ordered factor" = list(k = ordered("1"), want = refused_k("factor")),
    "S4 factor" = list(k = s4_factor(factor("3")), want = refused_k("factor")),
    "integer64" = list(k = as_integer64_bits(1e-323), want = refused_k("integer64")),
    "factor of length 2" = list(k = factor(c("1", "2")), want = not_compatible(extent_message(2))),
    "empty integer64" = list(k = as_integer64_bits(numeric(0)), want = not_compatible(extent_message(0))),
    "Date, read by its storage" = list(k = structure(1, class = "Date"), want = NULL)
  )
  for (routine in names(k_takers)) {
    call <- k_takers[[routine]]
    for (label in names(cases)) {
      case <- cases[[label]]
      want <- if (is.null(case$want)) outcome(call(1L)) else case$want
      expect_identical(outcome(call(case$k)), want, info = paste(routine, label, sep = ": "))
    }
  }
  # A refused k wins over a refused x.
  expect_identical(outcome(compress_logical(factor("a"), factor("1"))), refused_k("factor"))
  expect_identical(outcome(compress_rows(integer64_matrix(), factor("1"))), refused_k("factor"))
})

test_that("x of the row routines may not be a factor or integer64 matrix, nor a data frame with such a column at any depth", {
  cases <- list(
    "factor matrix" = factor_matrix(),
    "integer64 matrix" = integer64_matrix(),
    "empty integer64 matrix" = structure(as_integer64_bits(numeric(0)), dim = c(0L, 3L)),
    "data frame, integer64 column" = frame_of(a = c(TRUE, FALSE), b = as_integer64_bits(c(0, 1))),
    "data frame, integer64 only, no rows" = frame_of(b = as_integer64_bits(numeric(0))),
    "data frame, factor column" = data.frame(a = c(TRUE, FALSE), b = factor(c("x", "y"))),
    # as.matrix() spreads a data frame column's own columns into the matrix:
    # an integer64 there is read as its bits, and with no rows a factor
    # there gives a logical matrix
    "integer64 in a data frame column" = frame_of(a = c(TRUE, FALSE), b = frame_of(i = as_integer64_bits(c(0, 1)))),
    "integer64 two data frames down" = frame_of(a = c(TRUE, FALSE), b = frame_of(c = c(0, 1), d = frame_of(i = as_integer64_bits(c(1, 0))))),
    "integer64 matrix in a data frame column" = frame_of(a = c(TRUE, FALSE), b = frame_of(m = integer64_matrix())),
    "factor in a data frame column, no rows" = frame_of(a = logical(0), b = frame_of(f = factor(character(0)))),
    "factor matrix in a data frame column, no rows" = frame_of(a = logical(0), b = frame_of(m = factor_matrix()[0, , drop = FALSE]))
  )
  for (label in names(cases)) {
    x <- cases[[label]]
    expect_identical(outcome(compress_rows(x, 1L)), refused_rows, info = label)
    expect_identical(outcome(compress_rows(x, 1L, type = "raw")), refused_rows, info = label)
    # still after k's conversion, and before k's range
    expect_identical(outcome(compress_rows(x, "1")), refused_k("character"), info = label)
    expect_identical(outcome(compress_rows(x, 0L)), refused_rows, info = label)
    # row_patterns() takes x as compress_rows() does, before its own bound on k
    expect_identical(outcome(row_patterns(x, 1L)), refused_rows, info = label)
    expect_identical(outcome(row_patterns(x, 1L, type = "raw")), refused_rows, info = label)
    expect_identical(outcome(row_patterns(x, "1")), refused_k("character"), info = label)
    expect_identical(outcome(row_patterns(x, 9L)), refused_rows, info = label)
  }
  # The wrapper's refusal of a data frame is the very condition the routine
  # raises for such a matrix: message, classes, call and native stack.
  expect_identical(
    caught(compress_rows(frame_of(b = as_integer64_bits(c(0, 1))), 1L)),
    caught(compress_rows(integer64_matrix(), 1L))
  )
  # Columns of other classes still go through as.matrix().
  df <- frame_of(a = c(TRUE, FALSE), d = structure(c(0, 3), class = "counts"))
  expect_identical(compress_rows(df, 2L), c("C", "B"))
})

test_that("bit64's own integer64 values are refused, not read as the doubles their bits make", {
  skip_if_not_installed("bit64")
  # Its bits are a NaN, which would code as FALSE, though the value is TRUE.
  big <- bit64::as.integer64("9218868437227405313")
  expect_cpp_error(compress_logical(big, 1), "Rcpp::not_compatible", type_message("integer64", "logical"))
  expect_cpp_error(compress_logical(big, 1, type = "raw"), "Rcpp::not_compatible", type_message("integer64", "logical"))
  # 2 as bits is a tiny double, which would truncate to k = 0.
  for (routine in names(k_takers)) {
    expect_cpp_error(k_takers[[routine]](bit64::as.integer64(2)), "Rcpp::not_compatible",
      type_message("integer64", "integer"),
      info = routine
    )
  }
  m <- bit64::as.integer64(c(0, 1, 2, 3))
  dim(m) <- c(2L, 2L)
  df <- data.frame(a = c(TRUE, FALSE), b = bit64::as.integer64(c(0, 5)))
  # -1's bits are a NaN, which would code as FALSE.
  nested <- data.frame(a = c(TRUE, TRUE))
  nested$b <- data.frame(i = bit64::as.integer64(c(-1, 0)))
  for (x in list(m, df, nested)) {
    expect_cpp_error(compress_rows(x, 1), "std::invalid_argument", not_matrix_message)
    expect_cpp_error(compress_rows(x, 1, type = "raw"), "std::invalid_argument", not_matrix_message)
    expect_cpp_error(row_patterns(x, 1), "std::invalid_argument", not_matrix_message)
  }
})
