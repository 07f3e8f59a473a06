# Vectorised pure-R decoders of a raw chunk code, for k <= 8: what an R user
# could write instead of decompress_logical(). Neither checks its input. The
# benchmark times both and keeps the faster as "pure R".

# Each byte minus 65 repeated k times, shifted right by k - 1 .. 0 and masked.
decode_shift <- function(code, k, n) {
  v <- bitwAnd(as.integer(code) - 65L, 255L)
  shifts <- rep_len((k - 1L):0L, length(code) * k)
  rest <- n - (length(code) - 1L) * k
  bits <- bitwAnd(bitwShiftR(rep(v, each = k), shifts), 1L)
  if (rest < k) {
    # the short last chunk: its own last element is bit 0
    last <- (length(code) - 1L) * k
    bits <- bits[seq_len(n)]
    bits[last + seq_len(rest)] <- bitwAnd(bitwShiftR(v[length(v)], (rest - 1L):0L), 1L)
  }
  bits == 1L
}

# rawToBits() gives each byte's bits low bit first, eight rows to a column:
# rows k down to 1 are a chunk's elements, first one most significant.
decode_bits <- function(code, k, n) {
  bits <- matrix(rawToBits(as.raw(bitwAnd(as.integer(code) - 65L, 255L))), 8L)
  full <- n %/% k
  out <- as.logical(bits[k:1, seq_len(full), drop = FALSE])
  rest <- n - full * k
  if (rest > 0) out <- c(out, as.logical(bits[rest:1, full + 1L]))
  out
}
