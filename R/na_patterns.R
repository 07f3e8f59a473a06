#' Count the missing-data patterns of a data frame
#'
#' Gives one row per distinct pattern of missing values among the rows of
#' `data`: how many rows have it, its code, and the pattern itself (`TRUE`
#' where a value is missing), the most frequent first. The table is exactly
#' `row_patterns(is.na(data), k, type)`, so everything that reads one reads
#' the other, but it is counted from `data`'s own columns: no logical matrix
#' of `data`'s size is made, so it takes a fraction of the time and memory
#' of `is.na(data)` alone.
#'
#' A value is missing when [is.na()] says so. Unclassed columns, and columns
#' of the base classes factor, ordered, Date, POSIXct and difftime (which
#' have no `is.na()` method of their own), are read by their type: logical
#' and integer `NA`; double `NA` and `NaN`; complex with either part `NA` or
#' `NaN`; character `NA` only (the string `"NA"` is a value); raw never; a
#' list's element when it is a single atomic `NA`. Any other classed column
#' (a bit64 `integer64`, a `POSIXlt`, an [I()] column, a class of your own)
#' is handed to `is.na()`, alone, so that its method answers; the answer
#' must be a logical vector of `nrow(data)` elements or a logical matrix of
#' that many rows. A matrix column or a data frame column is spread into
#' several, named as `is.na(data)` names them. A matrix of any atomic type
#' gives the patterns of `is.na()` of it. Columns that R knows to hold no
#' `NA` are not read, and columns not in memory (ALTREP) are read a block at
#' a time.
#'
#' The rows are counted as [row_patterns()] counts them: up to 16 columns
#' (31 when there are at least 2^(p - 1) rows) straight from their cells,
#' more on their codes. Compare `md.pattern()` of the mice package: the
#' same patterns, one row each with its count, here most frequent first and
#' `TRUE` for missing where it writes 0.
#'
#' Failures reach you as the native routine raises them, in this order: a
#' `type` that [match.arg()] cannot match; a chunk size that is not an
#' integer scalar (class `"Rcpp::not_compatible"`); `data` that is not a data
#' frame or a matrix, a `k` below 1 or `NA`, a `k` above 8, and a column whose
#' `is.na()` is neither of the shapes above (class `"std::invalid_argument"`);
#' a zero byte in the character form at `k = 8` (class `"std::range_error"`).
#' An error raised by a column's `is.na()` method reaches you as it is.
#' Nothing of `data` is changed.
#'
#' @param data A data frame, or a matrix.
#' @param k The chunk size: an integer scalar from 1 to 8. Every `k` gives
#'   the same counts; 5, the default, keeps the codes printable. Pass the same
#'   `k` to [compress_rows()] and [decompress_rows()] to match codes.
#' @param type `"character"` (the default) for codes as strings, `"raw"` for
#'   codes as raw vectors. Partial matching applies.
#' @return The data frame [row_patterns()] gives for `is.na(data)`: `count`,
#'   `code`, then one logical column per column of `is.na(data)`, `TRUE`
#'   where the pattern's value is missing, one row per pattern, the most
#'   frequent first, ties in the order in which they first appear.
#' @seealso [row_patterns()], which this counts as; [decompress_rows()]
#'   reads the codes back into patterns.
#' @concept md.pattern
#' @concept missing data
#' @examples
#' patterns <- na_patterns(airquality)
#' patterns
#'
#' # The same patterns as mice::md.pattern(airquality, plot = FALSE), which
#' # prints (observed as 1, missing as 0, a count per pattern and per column):
#' #     Wind Temp Month Day Solar.R Ozone
#' # 111    1    1     1   1       1     1  0
#' # 35     1    1     1   1       1     0  1
#' # 5      1    1     1   1       0     1  1
#' # 2      1    1     1   1       0     0  2
#' #        0    0     0   0       7    37 44
#' colSums(patterns[-(1:2)] * patterns$count)
#'
#' # Which pattern each row has.
#' match(compress_rows(is.na(airquality), 5), patterns$code)
#' @export
na_patterns <- function(data, k = 5L, type = c("character", "raw")) {
  # The default first, then the exact values, then any other; see raw_type().
  if (missing(type)) {
    return(.Call(`_velotarpin_na_patterns`, data, k))
  }
  if (identical(type, "raw") || !identical(type, "character") && raw_type(type)) {
    return(.Call(`_velotarpin_na_patterns_raw`, data, k))
  }
  .Call(`_velotarpin_na_patterns`, data, k)
}
