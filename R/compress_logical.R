#' Pack a logical vector into a short character code
#'
#' @param x A logical vector; an integer, double, complex or raw vector is
#'   first coerced to logical.
#' @param k The chunk size, an integer scalar of at least 1.
#' @return A character vector of length 1.
#' @export
compress_logical <- function(x, k) {
  .Call(`_velotarpin_compress_logical_cpp`, x, k)
}
