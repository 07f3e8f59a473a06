#' velotarpin: fast logical-vector codes and active-flag queries
#'
#' Two small native routines, written in C++ on 'Rcpp', for work that a plain
#' R loop does slowly:
#'
#' * [compress_logical()] packs a logical vector into a short code, one byte
#'   for every run of `k` elements: the letter `"A"` plus the run read as a
#'   binary number, its first element the most significant bit.
#' * [check_active()] asks every object in a list for its `isActive()` answer
#'   and returns the answers as a logical vector.
#'
#' The arguments reach the native routines unchanged, so their messages and
#' condition classes are what you see, and an R error raised by a method that
#' [check_active()] calls reaches you untouched.
#'
#' @section Choosing k:
#' A chunk's byte is `"A"` (0x41) plus the chunk's value, and only the last
#' eight elements of a chunk reach it, so the choice of `k` decides which bytes
#' a code can hold:
#'
#' * `k` from 1 to 5: printable ASCII only, `"A"` to `` "`" ``. Such a code is
#'   safe anywhere a string goes: a file, a database column, a cache key.
#' * `k` of 6 or 7: bytes of 0x80 and above appear. They are returned as they
#'   are, with no encoding mark, so in a UTF-8 session the string is usually
#'   not valid UTF-8; keep it as bytes (`charToRaw()`) rather than as text.
#' * `k` of 8 or more: any byte can appear, the zero byte included, which an R
#'   string cannot hold; such a vector is an error naming the first chunk that
#'   would encode as one. Elements more than eight places from a chunk's end
#'   do not reach its byte at all.
#'
#' Codes of consecutive blocks whose lengths are multiples of `k` concatenate
#' to the code of the whole vector, so data read in pieces can be compressed
#' block by block.
#'
#' @useDynLib velotarpin, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
