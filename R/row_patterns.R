#' Count the distinct rows of a logical matrix
#'
#' Gives one row per distinct row of `x`: how many rows of `x` have that
#' pattern, its code, and the pattern itself, the most frequent first. On
#' `is.na(df)` these are the missing-data patterns of a data frame, with
#' their counts, in one call.
#'
#' `x` is read as [compress_rows()] reads it: a logical `TRUE` (any value
#' other than 0 and `NA`) is a 1 bit; in an integer or double matrix, any
#' number other than 0 is `TRUE`, and `NA` and `NaN` are `NA`; `NA` counts as
#' `FALSE`. A data frame is first turned into a matrix with [as.matrix()], so
#' its columns must all be logical or numeric. The rows are counted with no
#' string made for each: a matrix of up to 16 columns (up to 31 when it has
#' at least 2^(p - 1) rows, p its columns) straight from its cells, a wider
#' one on its codes. A million rows of few patterns cost about the time of
#' reading the matrix once.
#'
#' A pattern's code is the code [compress_rows()] gives a row of that
#' pattern, so `match(compress_rows(x, k), row_patterns(x, k)$code)` tells
#' which pattern each row of `x` has, and [decompress_rows()] reads the codes
#' back into the patterns. `k` may be at most 8: a chunk of more elements
#' keeps only its last eight in its code (see "Choosing k and type" in
#' [velotarpin-package]), so different rows would share a code. In the
#' character form a chunk that would encode as the zero byte (possible at
#' `k = 8`) is an error naming the first such chunk in row order and its row;
#' the raw form holds every byte.
#'
#' Failures reach you as the native routine raises them. A `type` that
#' [match.arg()] cannot match is its error, raised first. Then, in this
#' order, even for a matrix without rows or columns: a chunk size that is not
#' an integer scalar is an error of class `"Rcpp::not_compatible"`; an `x`
#' that is not a logical or numeric matrix, a `k` below 1 or `NA`, and a `k`
#' above 8 are of class `"std::invalid_argument"`; a zero byte in the
#' character form is of class `"std::range_error"`. Each is followed by
#' `"C++Error"`, `"error"`, `"condition"`.
#'
#' @param x A logical, integer or double matrix, or a data frame of such
#'   columns.
#' @param k The chunk size: an integer scalar from 1 to 8. A double is
#'   truncated, `TRUE` is 1.
#' @param type `"character"` (the default) for codes as strings, `"raw"` for
#'   codes as raw vectors (the form a database driver such as 'DBI' writes as
#'   a BLOB). Partial matching applies.
#' @return A data frame with one row per distinct row of `x`, the most
#'   frequent first, ties in the order in which they first appear in `x`, and
#'   these columns:
#'   * `count`: how many rows of `x` have the pattern, an integer column;
#'   * `code`: the pattern's code, `compress_rows(x, k, type)` of such a row,
#'     without names: a character column, or for `type = "raw"` a list column
#'     of raw vectors;
#'   * then one logical column per column of `x`, the pattern itself, `NA`
#'     read as `FALSE`. They are named by `colnames(x)`, a missing, `NA` or
#'     empty name being `V` and the column's number (as [as.data.frame()]
#'     names a matrix's columns), made unique with [make.unique()] after
#'     `"count"` and `"code"`.
#'
#'   A matrix without rows gives no rows and the same columns; one with rows
#'   but no columns gives one pattern with the empty code.
#' @seealso [compress_rows()] for every row's code; [decompress_rows()] reads
#'   codes back into rows; [velotarpin-package] for the choice of `k` and
#'   `type`.
#' @examples
#' # The missing-data patterns of a data frame, most frequent first.
#' df <- data.frame(
#'   age = c(31, NA, 45, NA, 27, 52),
#'   income = c(NA, NA, 3200, 4100, NA, 2800),
#'   city = c("Oslo", "Lima", NA, "Pune", "Kobe", "Accra")
#' )
#' patterns <- row_patterns(is.na(df), 5)
#' patterns
#'
#' # Which pattern each row has.
#' match(compress_rows(is.na(df), 5), patterns$code)
#'
#' # Codes as raw vectors, ready for a BLOB column, and back into patterns.
#' stored <- row_patterns(is.na(df), 5, type = "raw")
#' stored$code
#' decompress_rows(patterns$code, 5, ncol(df))
#' @export
row_patterns <- function(x, k, type = c("character", "raw")) {
  # As in compress_rows(): a data frame is a list, and a list is asked no
  # more; `type` comes before it, its exact values answered here.
  if (missing(type)) {
    raw_form <- FALSE
  } else {
    raw_form <- identical(type, "raw") || !identical(type, "character") && raw_type(type)
  }
  if (is.list(x) && inherits(x, "data.frame")) {
    check_data_frame_columns(x, k)
    x <- as.matrix(x)
  }
  if (raw_form) {
    return(.Call(`_velotarpin_row_patterns_raw`, x, k))
  }
  .Call(`_velotarpin_row_patterns`, x, k)
}
