#' Pack a logical vector into a short character code
#'
#' Cuts `x` into consecutive chunks of `k` elements and emits one byte per
#' chunk: the letter `"A"` plus the chunk read as a binary number, its first
#' element the most significant bit and `TRUE` a 1 bit.
#'
#' The last chunk may be shorter than `k`; it is not padded, so its own last
#' element is bit 0. `NA` counts as `FALSE`. Only the last eight elements of a
#' chunk reach its byte: earlier ones are shifted out of it. An empty vector
#' gives `""` whatever `k` is.
#'
#' Which bytes a code can hold depends on `k`: see "Choosing k" in
#' [velotarpin-package]. A chunk that would encode as the zero byte (possible
#' from `k = 8` on) is an error naming that chunk, rather than a code that is
#' silently cut short.
#'
#' The arguments reach the native routine unchanged, so its messages and
#' condition classes (`"Rcpp::not_compatible"`, `"std::range_error"`,
#' `"std::invalid_argument"`, each followed by `"C++Error"`, `"error"`,
#' `"condition"`) are what you see.
#'
#' @param x A logical vector. An integer, double, complex or raw vector is
#'   first coerced to logical; any other type is an error.
#' @param k The chunk size: an integer scalar of at least 1. A double is
#'   truncated, `TRUE` is 1.
#' @return A character vector of length 1 holding one byte per chunk, without
#'   attributes.
#' @seealso [velotarpin-package] for the choice of `k`; [check_active()].
#' @examples
#' x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
#' compress_logical(x, 1)
#' compress_logical(x, 2)
#' compress_logical(x, 4)
#' compress_logical(c(NA, TRUE), 2)
#' charToRaw(compress_logical(x, 7))
#' try(compress_logical(x, 0))
#' @export
compress_logical <- function(x, k) {
  .Call(`_velotarpin_compress_logical_cpp`, x, k)
}
