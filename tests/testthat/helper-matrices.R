# Random matrices for the row routines' tests. Base R only: tools/ load this
# file too.

# A seeded random matrix of `kind`: logical with NA, integer (NA, negatives,
# large values), double (NA, NaN, Inf, fractions) or logical holding TRUEs
# other than 1 (as readBin() and C code make them). Mostly nonzero, so that
# from k = 8 on zero bytes turn up.
random_matrix <- function(kind, rows, cols) {
  n <- rows * cols
  values <- switch(kind,
    logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(6, 2, 1)),
    integer = sample(c(0L, 1L, -7L, NA, .Machine$integer.max), n, replace = TRUE, prob = c(2, 3, 1, 1, 1)),
    double = sample(c(0, -0, 0.25, 1, -3e10, NA, NaN, Inf), n, replace = TRUE, prob = c(2, 1, 2, 2, 1, 1, 1, 1)),
    odd = {
      ints <- sample(c(0L, 1L, 2L, -1L, NA, 256L), n, replace = TRUE, prob = c(2, 2, 2, 1, 1, 1))
      readBin(writeBin(ints, raw()), "logical", n = n)
    }
  )
  matrix(values, rows, cols)
}

# A matrix whose `rows` rows are drawn with replacement from `distinct`
# random rows of `kind` (as random_matrix() makes them), so that patterns
# repeat, with ties among their counts; distinct rows of other cells may
# still share a code (NA and FALSE, 2 and TRUE).
repeated_rows <- function(kind, rows, cols, distinct) {
  base <- random_matrix(kind, distinct, cols)
  base[sample.int(distinct, rows, replace = TRUE), , drop = FALSE]
}

# A matrix that is not in memory: an integer or double vector mapped from a
# file by R's own ALTREP class, with no data pointer to give (asking for one
# is an error), and a dim.
mapped_matrix <- function(values, rows, cols) {
  file <- tempfile()
  writeBin(values, file)
  x <- .Internal(mmap_file(file, if (is.double(values)) "double" else "int", FALSE, FALSE, FALSE))
  unlink(file) # the mapping stays
  dim(x) <- c(rows, cols)
  x
}
