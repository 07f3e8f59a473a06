# A plain-R model of compress_logical(), written from the definition rather
# than from the C++: chunks of k elements, each read as a binary number with
# its first element the most significant bit, TRUE a 1 bit and NA or FALSE a
# 0 bit; the code is (65 + number) mod 256. Every element of a chunk goes
# through the accumulator (doubling it modulo 256 keeps exactly the low eight
# bits of the 32-bit wrapping one), so the model does not lean on the
# "only the last eight elements count" shortcut that the kernel takes.
#
# A code of 0x00 cannot live in an R string; like the package, the model then
# signals std::range_error naming the first such chunk, 1-based.
compress_reference <- function(x, k) {
  stopifnot(is.logical(x), length(k) == 1L, k >= 1)
  n <- length(x)
  if (n == 0L) {
    return("")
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
  codes <- (65 + value) %% 256
  zero <- which(codes == 0)
  if (length(zero)) {
    stop(cpp_condition(
      "std::range_error",
      sprintf(
        paste(
          "Chunk %s encodes as a zero byte, which an R string cannot hold",
          "(chunk sizes of 8 or more can produce one)."
        ),
        format(zero[[1]], scientific = FALSE)
      )
    ))
  }
  rawToChar(as.raw(codes))
}

# The condition that a C++ exception of class `type` turns into at the
# package's boundary.
cpp_condition <- function(type, message) {
  structure(
    list(message = message, call = NULL, cppstack = NULL),
    class = c(type, "C++Error", "error", "condition")
  )
}

# What a call gives, as one comparable value: the string it returns, or the
# class vector and message of the error it raises.
outcome <- function(expr) {
  tryCatch(expr, error = function(e) {
    list(class = class(e), message = conditionMessage(e))
  })
}

# Lets a test seed the random-number generator and puts the caller's stream
# (or its absence) back when the calling frame exits.
local_saved_seed <- function(envir = parent.frame()) {
  if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    saved <- get(".Random.seed", envir = globalenv())
    restore <- function() assign(".Random.seed", saved, envir = globalenv())
  } else {
    restore <- function() {
      if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
        rm(".Random.seed", envir = globalenv())
      }
    }
  }
  do.call(on.exit, list(as.call(list(restore)), add = TRUE), envir = envir)
}
