# Random matrices for the row routines' tests. Base R only, but for
# mapped_matrix() (Rcpp and testthat, when it is called): tools/ load this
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

# A matrix that is not in memory: a logical, integer or double vector of
# an ALTREP class of the tests' own (not_in_memory.cpp), with no data
# pointer to give (asking for one is an error), that serves its cells only
# through R's element and region API, at most `most` cells a region call
# (0: none, so every cell is read alone), and a dim. The class is compiled
# once a session, which takes seconds: the tests that use it skip on CRAN.
mapped_matrix <- function(values, rows, cols, most = Inf) {
  testthat::skip_on_cran()
  x <- not_in_memory_class()(values, most)
  dim(x) <- c(rows, cols)
  x
}

not_in_memory_class <- function() {
  if (is.null(not_in_memory_state$make)) {
    source <- testthat::test_path("not_in_memory.cpp")
    env <- new.env(parent = baseenv())
    # The compiler runs without a sanitizer's runtime that this R may have
    # preloaded: it is this process that is under test, not the compiler.
    preload <- Sys.getenv("LD_PRELOAD", NA)
    if (!is.na(preload)) {
      Sys.unsetenv("LD_PRELOAD")
      on.exit(Sys.setenv(LD_PRELOAD = preload), add = TRUE)
    }
    Rcpp::sourceCpp(source, env = env, cacheDir = file.path(tempdir(), "not-in-memory"), verbose = FALSE)
    not_in_memory_state$make <- env$not_in_memory
  }
  not_in_memory_state$make
}

not_in_memory_state <- new.env(parent = emptyenv())
