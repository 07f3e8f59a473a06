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
