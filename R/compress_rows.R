#' Pack every row of a logical matrix into a short code
#'
#' Gives one code per row of `x`: row `i`'s code is exactly
#' `compress_logical(x[i, ], k)` (or, with `type = "raw"`,
#' `compress_logical(x[i, ], k, type = "raw")`). A code per row is a key for
#' the row's pattern: `table(compress_rows(is.na(df), 5))` counts the
#' missing-data patterns of a data frame, and [decompress_rows()] turns codes
#' back into rows.
#'
#' The elements are read as [compress_logical()] reads them: a logical `TRUE`
#' (any value other than 0 and `NA`) is a 1 bit; in an integer or double
#' matrix, any number other than 0 is `TRUE`, and `NA` and `NaN` are `NA`;
#' `NA` counts as `FALSE`. A data frame is first turned into a matrix with
#' [as.matrix()], so its columns must all be logical or numeric. The matrix
#' is read where it lies, without copying it whole: one that is not in memory
#' (an ALTREP matrix such as a compact sequence with a `dim`) is read a block
#' of rows at a time into a buffer of about 1 MB, so the call needs little
#' more memory than its result.
#'
#' Which bytes a code can hold depends on `k`, as for [compress_logical()]:
#' see "Choosing k and type" in [velotarpin-package]. In the character form
#' a chunk that would encode as the zero byte (possible from `k = 8` on) is
#' an error naming the first such chunk in row order and its row; the raw
#' form holds every byte.
#'
#' Failures reach you as the native routine raises them. A `type` that
#' [match.arg()] cannot match is its error, raised first. Then, in this
#' order: a chunk size that is not an integer scalar (a factor or an
#' `integer64` included) is an error of class `"Rcpp::not_compatible"`; an
#' `x` that is not a logical or numeric matrix (a data frame's columns
#' included), and a `k` below 1 or `NA` (even for a matrix without rows or columns), are
#' of class `"std::invalid_argument"`; a zero byte in the character form is
#' of class `"std::range_error"`. Each is followed by `"C++Error"`, `"error"`,
#' `"condition"`.
#'
#' @param x A logical, integer or double matrix, or a data frame of such
#'   columns. A factor or bit64 `integer64` matrix, whose storage is not its
#'   value, is refused like any other non-matrix, and so is a data frame with
#'   a factor or `integer64` column (before [as.matrix()] would drop its
#'   class).
#' @param k The chunk size: an integer scalar of at least 1. A double is
#'   truncated, `TRUE` is 1; a factor or an `integer64` is an error.
#' @param type `"character"` (the default) for one string per row, `"raw"`
#'   for a raw matrix of the same bytes. Partial matching applies.
#' @return For `type = "character"`, a character vector with one code per row
#'   of `x` (`""` for a row of no columns), named by `rownames(x)`; for
#'   `type = "raw"`, a raw matrix with one row per row of `x`, its codes, and
#'   `ceiling(ncol(x) / k)` columns, with `x`'s row names. When `x` has no row
#'   names, the result has no names and no `dimnames` at all.
#' @seealso [decompress_rows()] reads the codes back; [compress_logical()]
#'   for a single vector; [velotarpin-package] for the choice of `k` and
#'   `type`.
#' @examples
#' m <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, NA, TRUE, TRUE), 2,
#'   dimnames = list(c("a", "b"), NULL))
#' m
#' compress_rows(m, 2)
#' compress_rows(m, 2, type = "raw")
#' compress_logical(m["b", ], 2)
#'
#' # Missing-data patterns of a data frame, counted.
#' df <- data.frame(x = c(1, NA, 3, NA), y = c("a", "b", NA, NA))
#' table(compress_rows(is.na(df), 5))
#'
#' # The zero byte: an error as a string, kept in the raw form.
#' z <- matrix(c(TRUE, FALSE, rep(TRUE, 6)), 1)
#' try(compress_rows(z, 8))
#' compress_rows(z, 8, type = "raw")
#' @export
compress_rows <- function(x, k, type = c("character", "raw")) {
  # `type` before anything else, as the help page says: its exact values
  # here, any other in raw_type().
  if (missing(type)) {
    raw_form <- FALSE
  } else {
    raw_form <- identical(type, "raw") || !identical(type, "character") && raw_type(type)
  }
  # A data frame is a list, and a list is asked no more: is.data.frame() is
  # a closure, as much again as the rest of a small call.
  if (is.list(x) && inherits(x, "data.frame")) {
    check_data_frame_columns(x, k)
    x <- as.matrix(x)
  }
  if (raw_form) {
    return(.Call(`_velotarpin_compress_rows_raw`, x, k))
  }
  .Call(`_velotarpin_compress_rows`, x, k)
}
