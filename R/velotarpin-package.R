#' velotarpin: fast logical-vector codes and active-flag queries
#'
#' Small native routines, written in C++ on 'Rcpp', for work that a plain R
#' loop does slowly:
#'
#' * [compress_logical()] packs a logical vector into a short code, one byte
#'   for every run of `k` elements: the letter `"A"` plus the run read as a
#'   binary number, its first element the most significant bit. The code
#'   comes as a string or, with `type = "raw"`, as a raw vector.
#' * [decompress_logical()] reads a code of either kind back.
#' * [compress_rows()] gives one code per row of a logical matrix (a key for
#'   each row's pattern), and [decompress_rows()] reads such codes back into
#'   rows.
#' * [row_patterns()] counts the distinct rows of a logical matrix, the most
#'   frequent first, with their codes and cells.
#' * [na_patterns()] gives that table for the missing-data patterns of a data
#'   frame, `row_patterns(is.na(df))`, read from its columns with no logical
#'   matrix made.
#' * [check_active()] asks every object in a list for its `isActive()` answer
#'   and returns the answers as a logical vector.
#'
#' The arguments reach the native routines unchanged, so their messages and
#' condition classes are what you see, and an R error raised by a method that
#' [check_active()] calls reaches you untouched.
#'
#' @section Choosing k and type:
#' A chunk's byte is `"A"` (0x41) plus the chunk's value, and only the last
#' eight elements of a chunk reach it, so the choice of `k` decides which bytes
#' a code can hold:
#'
#' * `k` from 1 to 5: printable ASCII only, `"A"` to `` "`" ``. Such a code is
#'   safe anywhere a string goes.
#' * `k` of 6 or 7: bytes of 0x80 and above appear. As a string they are
#'   returned as they are, with no encoding mark, so in a UTF-8 session the
#'   string is usually not valid UTF-8.
#' * `k` of 8 or more: any byte can appear, the zero byte included, which an R
#'   string cannot hold; as a string, such a vector is an error naming the
#'   first chunk that would encode as one.
#' * `k` of 9 or more: elements more than eight places from a chunk's end do
#'   not reach its byte at all, and [decompress_logical()] gives them back as
#'   `NA`.
#'
#' For a code you keep (a file, a database column, a cache key), ask for
#' `type = "raw"`. It holds the same bytes as the string, but a raw vector
#' keeps every byte value, 0x00 included, so any `k` works on any data, and it
#' has neither the string's limit of 2^31 - 1 bytes nor an encoding to go
#' wrong. The string form suits `k` up to 5, where it is plain text.
#'
#' To read a code back, keep the vector's length `n` with it and call
#' `decompress_logical(code, k, n)`; `n = NULL` describes only a vector whose
#' length is a multiple of `k`. For `k` up to 8 the round trip is exact but for
#' `NA`, which comes back as `FALSE`.
#'
#' Codes of consecutive blocks whose lengths are multiples of `k` concatenate
#' to the code of the whole vector, so data read in pieces can be compressed
#' block by block.
#'
#' @section Random-number state:
#' Every call of the package's routines enters and leaves R's random-number
#' scope, as Rcpp's entry code does: it reads `.Random.seed` on the way in
#' and writes it back on the way out, however the call ends (a session
#' without one gets one). None of the routines draws a random number, but
#' R code that a call runs (an `isActive()` method) and that assigns
#' `.Random.seed` has that assignment overwritten when the call returns, and
#' a `.Random.seed` that does not suit its generator makes every call fail.
#'
#' @examples
#' # A printable code (k up to 5) and a raw one of the same bytes.
#' x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
#' compress_logical(x, 3)
#' code <- compress_logical(x, 3, type = "raw")
#' code
#'
#' # Keep the length with the code to read it back.
#' decompress_logical(code, 3, length(x))
#' identical(decompress_logical(code, 3, length(x)), x)
#'
#' # Blocks whose lengths are multiples of k concatenate to the whole code.
#' identical(c(compress_logical(x[1:6], 3, type = "raw"),
#'             compress_logical(x[7], 3, type = "raw")), code)
#'
#' # Ask objects whether they are active.
#' on <- new.env()
#' on$isActive <- function() TRUE
#' check_active(list(on, list(isActive = function() FALSE)))
#'
#' @useDynLib velotarpin, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
