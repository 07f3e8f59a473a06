# The class of a vector whose storage is not its value (a factor, a bit64
# integer64), which the package refuses as x and as k rather than read its
# storage; NULL for any other value.
stored_class <- function(x) {
  if (inherits(x, "factor")) "factor" else if (inherits(x, "integer64")) "integer64"
}

# The chunk size k as the package converts a plain one of length 1: a factor
# or an integer64 is refused, naming its class; a double at or beyond 2^31 in
# size (an infinity included) is refused, naming the value as it was given;
# anything else is what as.integer() makes of it (NA for NA and NaN).
chunk_size_reference <- function(k) {
  if (!is.null(stored_class(k))) {
    stop(cpp_condition("Rcpp::not_compatible", type_message(stored_class(k), "integer")))
  }
  k <- as.vector(unclass(k))
  if (is.double(k) && !is.na(k) && abs(k) >= 2^31) {
    given <- if (is.infinite(k)) format(k) else sprintf("%.15g", k)
    message <- if (k > 0) big_k_message(given) else bad_k_message(given)
    stop(cpp_condition("std::invalid_argument", message))
  }
  suppressWarnings(as.integer(k))
}

# A plain-R model of compress_logical(), written from the definition rather
# than from the C++: chunks of k elements, each read as a binary number with
# its first element the most significant bit, TRUE a 1 bit and NA or FALSE a
# 0 bit; the code is (65 + number) mod 256. Every element of a chunk goes
# through the accumulator (doubling it modulo 256 keeps exactly the low eight
# bits of the 32-bit wrapping one), so the model does not lean on the
# "only the last eight elements count" shortcut that the kernel takes.
#
# `x` is logical and `k` one integer (or NA), as they stand after the
# package's conversions. Like the package, the model gives "" for an empty
# vector whatever k is, and otherwise signals std::invalid_argument for a k
# below 1 or NA, and std::range_error naming the first chunk that encodes as
# 0x00 (a byte an R string cannot hold).
#
# Base R only: tools/ load this file too.
compress_reference <- function(x, k) {
  codes <- codes_reference(x, k)
  zero <- which(codes == as.raw(0))
  if (length(zero)) {
    stop(cpp_condition("std::range_error", zero_byte_message(zero[[1]])))
  }
  rawToChar(codes)
}

# The same codes as bytes, zero bytes included: what type = "raw" gives
# (raw(0) for an empty vector, whatever k is).
codes_reference <- function(x, k) {
  stopifnot(is.logical(x), length(k) == 1L)
  n <- length(x)
  if (n == 0L) {
    return(raw(0))
  }
  if (is.na(k) || k < 1) {
    stop(cpp_condition("std::invalid_argument", bad_k_message(if (is.na(k)) "NA" else format(k))))
  }
  starts <- seq(1, n, by = k)
  ends <- pmin(starts + k - 1, n)
  bits <- as.numeric(!is.na(x) & x)
  value <- numeric(length(starts))
  # Step through the chunks side by side, one element offset at a time; a
  # short last chunk simply drops out once its elements run out.
  for (offset in seq_len(min(k, n)) - 1) {
    live <- starts + offset <= ends
    value[live] <- (2 * value[live] + bits[starts[live] + offset]) %% 256
  }
  as.raw((65 + value) %% 256)
}

# Row codes, as compress_rows() gives them: row i's code is the model's code
# of the row as a vector, the elements read as as.logical() reads them
# (nonzero TRUE, NA and NaN NA). `x` is a logical or numeric matrix and `k`
# one integer (or NA), after the package's conversions. Unlike a vector's
# code, the range of k is checked even for a matrix without rows or columns.
# The character form (raw = FALSE) is named by the row names and signals
# std::range_error for the first zero byte in row order; the raw form is a
# matrix of ceiling(ncol(x) / k) columns with the row names. No row names:
# no names, and no dimnames at all.
compress_rows_reference <- function(x, k, raw = FALSE) {
  stopifnot(is.matrix(x), is.logical(x) || is.numeric(x), length(k) == 1L)
  if (is.na(k) || k < 1) {
    stop(cpp_condition("std::invalid_argument", bad_k_message(if (is.na(k)) "NA" else format(k))))
  }
  codes <- lapply(seq_len(nrow(x)), function(i) codes_reference(as.logical(x[i, ]), k))
  if (raw) {
    bytes <- do.call(c, c(list(raw(0)), codes))
    out <- matrix(bytes, nrow(x), ceiling(ncol(x) / k), byrow = TRUE)
    if (!is.null(rownames(x))) rownames(out) <- rownames(x)
    return(out)
  }
  for (i in seq_along(codes)) {
    zero <- which(codes[[i]] == as.raw(0))
    if (length(zero)) {
      stop(cpp_condition("std::range_error", row_zero_byte_message(zero[[1]], i)))
    }
  }
  out <- vapply(codes, rawToChar, "")
  if (!is.null(rownames(x))) names(out) <- rownames(x)
  out
}

# Row patterns, as row_patterns() gives them, from the model of the row
# codes: the rows grouped by their model codes, counted, the most frequent
# first and ties in order of first appearance, each with its code and the
# cells of its first row (nonzero TRUE, NA and NaN FALSE). Columns named by
# colnames(x), a missing, NA or "" one V<j>, made unique after "count" and
# "code". `x` and `k` as for compress_rows_reference(), whose errors come
# first; then a k above 8 is refused.
row_patterns_reference <- function(x, k, raw = FALSE) {
  stopifnot(is.matrix(x), is.logical(x) || is.numeric(x), length(k) == 1L)
  if (!is.na(k) && k > 8) {
    stop(cpp_condition("std::invalid_argument", pattern_big_k_message(k)))
  }
  plain <- matrix(as.vector(x), nrow(x), ncol(x))
  codes <- compress_rows_reference(plain, k, raw)
  key <- if (raw) apply(codes, 1, function(r) paste(c("", as.character(r)), collapse = " ")) else codes
  key <- as.character(key)
  firsts <- which(!duplicated(key))
  count <- tabulate(match(key, key[firsts]), length(firsts))
  ord <- order(-count, firsts)
  rows <- firsts[ord]
  code <- if (raw) lapply(rows, function(i) as.vector(codes[i, ])) else unname(codes[rows])
  cells <- lapply(seq_len(ncol(x)), function(j) !is.na(plain[rows, j]) & plain[rows, j] != 0)
  given <- colnames(x)
  if (is.null(given)) given <- rep(NA_character_, ncol(x))
  blank <- is.na(given) | given == ""
  given[blank] <- paste0("V", which(blank))
  structure(c(list(as.integer(count[ord]), code), cells),
    names = make.unique(c("count", "code", given)),
    class = "data.frame", row.names = .set_row_names(length(rows))
  )
}
