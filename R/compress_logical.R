#' Pack a logical vector into a short code
#'
#' Cuts `x` into consecutive chunks of `k` elements and emits one byte per
#' chunk: the letter `"A"` plus the chunk read as a binary number, its first
#' element the most significant bit and `TRUE` a 1 bit. The code comes as a
#' string or, with `type = "raw"`, as a raw vector of the same bytes.
#'
#' The last chunk may be shorter than `k`; it is not padded, so its own last
#' element is bit 0. `NA` counts as `FALSE`. Only the last eight elements of a
#' chunk reach its byte: earlier ones are shifted out of it. An empty vector
#' gives `""` (or `raw(0)`) whatever `k` is.
#'
#' Which bytes a code can hold depends on `k`: see "Choosing k and type" in
#' [velotarpin-package]. As a string, a chunk that would encode as the zero
#' byte (possible from `k = 8` on) is an error naming that chunk, rather than
#' a code that is silently cut short, and a code is limited to 2^31 - 1 bytes.
#' A raw code has neither limit: it holds every byte, the zero byte included,
#' and a long vector gives a long raw vector. [decompress_logical()] reads
#' either kind back.
#'
#' The arguments `x` and `k` reach the native routine unchanged, so its
#' messages and condition classes are what you see: `"Rcpp::not_compatible"`
#' for an `x` or `k` of the wrong type or length (a factor or an `integer64`
#' is named by its class, as in `"Not compatible with requested type:
#' [type=factor; target=logical]."`), `"std::invalid_argument"`
#' for a `k` out of range, `"std::range_error"` for the zero byte and
#' `"std::length_error"` for a string code over 2^31 - 1 bytes, each followed
#' by `"C++Error"`, `"error"`, `"condition"`. A `TRUE` is any value other than
#' 0 and `NA`, as R reads one (a logical read by [readBin()] may hold 2).
#'
#' @param x A logical vector. An integer, double, complex or raw vector is
#'   first coerced to logical; any other type is an error, and so are a
#'   factor (ordered or not) and a bit64 `integer64`, whose storage (level
#'   numbers, the bits of 64-bit integers) is not their value.
#' @param k The chunk size: an integer scalar of at least 1. A double is
#'   truncated, `TRUE` is 1; a factor or an `integer64` is an error.
#' @param type `"character"` (the default) for a string, `"raw"` for a raw
#'   vector. Partial matching applies.
#' @return For `type = "character"`, a character vector of length 1 holding
#'   one byte per chunk, without attributes; for `type = "raw"`, a raw vector
#'   of `ceiling(length(x) / k)` bytes.
#' @seealso [decompress_logical()]; [velotarpin-package] for the choice of `k`
#'   and `type`; [check_active()].
#' @examples
#' x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
#' compress_logical(x, 1)
#' compress_logical(x, 2)
#' compress_logical(x, 4)
#' compress_logical(c(NA, TRUE), 2)
#' charToRaw(compress_logical(x, 7))
#' try(compress_logical(x, 0))
#'
#' # As bytes: every chunk size works, the zero byte included.
#' compress_logical(x, 2, type = "raw")
#' compress_logical(c(TRUE, FALSE, rep(TRUE, 6)), 8, type = "raw")
#' @export
compress_logical <- function(x, k, type = c("character", "raw")) {
  # The default first, then the exact values, then any other; see raw_type().
  if (missing(type)) {
    return(.Call(`_velotarpin_compress_logical_cpp`, x, k))
  }
  if (identical(type, "raw") || !identical(type, "character") && raw_type(type)) {
    return(.Call(`_velotarpin_compress_logical_raw`, x, k))
  }
  .Call(`_velotarpin_compress_logical_cpp`, x, k)
}
