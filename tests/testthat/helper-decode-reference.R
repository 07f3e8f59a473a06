# A plain-R model of decompress_logical(), written from the definition rather
# than from the C++: the n elements are cut into chunks of k; a chunk of L
# elements takes its last min(8, L) from the bits of (byte - 65) mod 256,
# the first of them most significant, and the elements before those (only
# when L > 8) are NA, because no code holds them. `code` is a raw vector of
# ceiling(n / k) bytes whose values its chunks can have; the model does no
# checking of its own.
decode_reference <- function(code, k, n) {
  stopifnot(is.raw(code), length(code) == ceiling(n / k))
  out <- rep(NA, n)
  for (c in seq_along(code)) {
    value <- (as.integer(code[[c]]) - 65) %% 256
    start <- (c - 1) * k + 1
    end <- min(c * k, n)
    for (j in start:end) {
      place <- end - j # bit number within the chunk's value
      if (place < 8) {
        out[[j]] <- bitwAnd(bitwShiftR(value, place), 1L) == 1L
      }
    }
  }
  out
}

# Row codes read back, as decompress_rows() does: `code` a character vector,
# a list (not a data frame; its elements the codes) or a raw matrix (its rows
# the codes), `k` and `p` single whole numbers after the package's
# conversions and checks of them. The codes are checked one by one, in
# order: NA (a NULL element of a list), then an element that is not a raw
# vector, then the number of bytes, then the first byte its chunk (of m
# elements, m below 8: 2^m codes from "A") cannot have; the first failure is
# a std::invalid_argument. Row i is decode_reference() of code i; the row
# names are the codes' names (the raw matrix's row names), none when there
# are none to give.
decompress_rows_reference <- function(code, k, p) {
  listed <- typeof(code) == "list" && !inherits(code, "data.frame")
  stopifnot(is.character(code) || listed || (is.raw(code) && is.matrix(code)))
  fail <- function(message) stop(cpp_condition("std::invalid_argument", message))
  rows <- if (is.raw(code)) nrow(code) else if (listed) length(unclass(code)) else length(code)
  width <- ceiling(p / k)
  # .subset2() reads a classed list's element as it is stored, no method.
  bytes_of <- function(i) {
    if (is.character(code)) charToRaw(code[[i]]) else if (listed) .subset2(code, i) else code[i, ]
  }
  # Every code is checked before the result is made: a p of billions is a
  # length error, not an allocation.
  for (i in seq_len(rows)) {
    if (is.character(code) && is.na(code[[i]])) fail(code_na_message(i))
    # Looked at before it is bound to a name: an element may be the empty
    # symbol, which cannot be read from a variable.
    if (listed && is.null(.subset2(code, i))) fail(code_na_message(i))
    if (listed && typeof(.subset2(code, i)) != "raw") fail(code_not_raw_message(i))
    bytes <- as.vector(bytes_of(i))
    if (length(bytes) != width) fail(row_code_length_message(i, length(bytes), p, k))
    chunk <- pmin(k, p - (seq_along(bytes) - 1) * k) # each chunk's length
    value <- (as.integer(bytes) - 65) %% 256
    bad <- which(chunk < 8 & value >= 2^pmin(chunk, 8))
    if (length(bad)) fail(row_byte_range_message(bad[[1]], bytes[[bad[[1]]]], i, chunk[[bad[[1]]]]))
  }
  out <- matrix(NA, rows, p)
  for (i in seq_len(rows)) out[i, ] <- decode_reference(as.vector(bytes_of(i)), k, p)
  names <- if (is.raw(code)) rownames(code) else attr(code, "names", exact = TRUE)
  if (length(names)) rownames(out) <- names
  out
}
