#' Read row codes back into a logical matrix
#'
#' The inverse of [compress_rows()], as far as the codes hold their rows:
#' gives the logical matrix of `p` columns whose row `i` is
#' `decompress_logical(code[[i]], k, p)` (for a raw matrix, its row `i`). So
#' for `k` up to 8, `decompress_rows(compress_rows(x, k), k, ncol(x))` is `x`
#' as a logical matrix with `NA` read as `FALSE`, through either `type`; for
#' `k` of 9 or more, the elements of a chunk before its last eight, which no
#' code holds, are `NA`.
#'
#' Every code must have `ceiling(p / k)` bytes, each a code its chunk can
#' have (see [decompress_logical()]); a string's bytes are used as they are,
#' whatever its encoding mark. The row names of the result are `names(code)`
#' (of a character vector or a list), or the raw matrix's row names; without
#' them the result has no `dimnames`.
#'
#' A list of raw vectors is what a database hands back for a column of
#' codes stored as BLOBs: `DBI::dbGetQuery()` with RSQLite, for one, gives
#' such a column as a list of class `"blob"`, which is read as it is, and a
#' missing value (SQL `NULL`) as a `NULL` element, which is refused as an
#' `NA` code is. Each element's bytes are read where they lie, without a
#' copy.
#'
#' `p` has no default: a missing `p` is an R error (`"simpleError"`, without
#' a call) raised before anything else is looked at. Otherwise the arguments
#' reach the native routine unchanged, which checks them in this order: a
#' chunk size that is not an integer scalar is an error of class
#' `"Rcpp::not_compatible"`; then `p`, then `code` (a character vector, a raw
#' matrix or a list, but not a data frame), then `k`'s range, and then the
#' codes one by one (the first failing code is named: an `NA` or a `NULL`
#' element, an element of a list that is not a raw vector, a wrong number of
#' bytes, a byte out of range), each an error of class
#' `"std::invalid_argument"`. Each is followed by `"C++Error"`, `"error"`,
#' `"condition"`. Nothing is returned on a failure.
#'
#' @param code The codes, one per row: a character vector or a raw matrix
#'   with one code per row, as [compress_rows()] returns, or a list of raw
#'   vectors with one code per element (a `"blob"` column from a database
#'   included).
#' @param k The chunk size the codes were made with: an integer scalar of at
#'   least 1. A double is truncated, `TRUE` is 1; a factor or a bit64
#'   `integer64` is an error.
#' @param p The number of columns, required: a single whole number from 0 to
#'   2147483647, as an integer or double without a class.
#' @return A logical matrix with one row per code and `p` columns.
#' @seealso [compress_rows()]; [decompress_logical()] for a single code.
#' @examples
#' m <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, NA, TRUE, TRUE), 2)
#' codes <- compress_rows(m, 3)
#' codes
#' decompress_rows(codes, 3, ncol(m))
#' raw_codes <- compress_rows(m, 3, type = "raw")
#' decompress_rows(raw_codes, 3, 4)
#'
#' # A list of raw vectors, one code per element, as a database gives back
#' # a BLOB column; its names become the row names.
#' codes_list <- list(first = raw_codes[1, ], second = raw_codes[2, ])
#' decompress_rows(codes_list, 3, 4)
#'
#' # Missing-data patterns, their raw codes (a list column, as a database
#' # gives back a BLOB column) back as rows.
#' df <- data.frame(x = c(1, NA, 3, NA), y = c("a", "b", NA, NA))
#' patterns <- row_patterns(is.na(df), 5, type = "raw")
#' decompress_rows(patterns$code, 5, ncol(df))
#'
#' try(decompress_rows(codes, 3)) # p is required
#' try(decompress_rows(codes, 3, 7))
#' @export
decompress_rows <- function(code, k, p) {
  if (missing(p)) {
    stop(
      "Number of columns p is missing: give the number of columns the codes describe.",
      call. = FALSE
    )
  }
  .Call(`_velotarpin_decompress_rows`, code, k, p)
}
