#' Read a chunk code back into a logical vector
#'
#' The inverse of [compress_logical()], as far as a code holds its vector:
#' cuts the `n` elements into chunks of `k` as compression did, and gives each
#' chunk's last `min(8, chunk length)` elements from the bits of its byte
#' minus `"A"`, its first element the most significant bit.
#'
#' A chunk longer than eight elements keeps only its last eight in its byte,
#' so for `k` of 9 or more the elements before them come back as `NA`. For `k`
#' up to 8, `decompress_logical(compress_logical(x, k), k, length(x))` is `x`
#' with `NA` read as `FALSE`, through either `type`.
#'
#' `code` is used as bytes: a string's bytes are taken as they are, whatever
#' its encoding mark. It must have `ceiling(n / k)` bytes, and every byte must
#' be a code its chunk can have: a chunk of `m` elements, `m` below 8, has
#' only `2^m` codes, from `"A"` on. An empty code gives `logical(0)` when `n`
#' is 0 or `NULL`, whatever `k` is.
#'
#' `n` has no default: a missing `n` is an R error (`"simpleError"`, without
#' a call) raised before anything else is looked at, because reading every
#' chunk as full would silently give a wrong last chunk for a vector whose
#' length is not a multiple of `k`. Otherwise the arguments reach the native
#' routine unchanged. A chunk size that is not an integer scalar is an error
#' of class `"Rcpp::not_compatible"`; every other failure (`k` below 1, an `n`
#' or `code` of the wrong kind, a code of the wrong length or with a byte out
#' of range) is of class `"std::invalid_argument"`; each is followed by
#' `"C++Error"`, `"error"`, `"condition"`. Nothing is returned on a failure.
#'
#' @param code A single string (not `NA`) or a raw vector of any length, as
#'   [compress_logical()] returns.
#' @param k The chunk size the code was made with: an integer scalar of at
#'   least 1. A double is truncated, `TRUE` is 1; a factor or a bit64
#'   `integer64` is an error.
#' @param n The length of the vector, required: a single whole number from 0
#'   to 2^52, as an integer or double without a class, or `NULL` when every
#'   chunk is full (so that `n` is the code's length times `k`). With `NULL`
#'   the size of the result comes from the code and `k` alone: a 5-byte code
#'   with `k = 2^30` makes 5 * 2^30 elements, 21 GB. For a code from outside
#'   (a file, a database, another program), check `k` and give `n`, which
#'   bounds the result: a code whose length does not fit `n` is refused
#'   before anything is allocated.
#' @return A logical vector of length `n`, a long vector beyond 2^31 - 1
#'   elements.
#' @seealso [compress_logical()]; [velotarpin-package] for the choice of `k`
#'   and `type`.
#' @examples
#' x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
#' code <- compress_logical(x, 3, type = "raw")
#' code
#' decompress_logical(code, 3, length(x))
#' decompress_logical("CDCB", 2, 7)
#' decompress_logical("CDCB", 2, NULL) # every chunk full: 8 elements
#' try(decompress_logical("CDCB", 2)) # n is required
#'
#' # Past eight elements a chunk's code holds only its last eight.
#' decompress_logical(compress_logical(rep(TRUE, 10), 10), 10, 10)
#'
#' try(decompress_logical("CDCB", 2, 9))
#' try(decompress_logical("CZ", 2, 4))
#' @export
decompress_logical <- function(code, k, n) {
  if (missing(n)) {
    stop(
      "Length n is missing: give the length of the vector the code describes, ",
      "or n = NULL when every chunk is full.",
      call. = FALSE
    )
  }
  .Call(`_velotarpin_decompress_logical`, code, k, n)
}
