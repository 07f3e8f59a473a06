# na_patterns(): the missing-data patterns of a data frame or a matrix, each
# against row_patterns(is.na(data)) of the same data: every column kind,
# both counting paths and every k, names as is.na() spreads them, empty
# tables, columns not in memory, and every error in its order.

# What both calls give, as one comparable value (a value or an error).
na_outcomes <- function(data, k, type = "character") {
  list(
    got = outcome(na_patterns(data, k, type)),
    want = outcome(row_patterns(is.na(data), k, type))
  )
}

# A class of the tests' own whose missing values are its negative numbers,
# which only its is.na() method knows; and one whose method answers in a
# shape is.na() of a column may not have.
registerS3method("is.na", "velotarpin_negative", function(x) unclass(x) < 0)
registerS3method("is.na", "velotarpin_badna", function(x) attr(x, "answer"))

# Column kinds, each made for n rows with about a fifth of its values
# missing (`na = TRUE`) or none.
column_kinds <- list(
  logical = function(n, na) replace(rep_len(c(TRUE, FALSE), n), na, NA),
  integer = function(n, na) replace(seq_len(n), na, NA),
  double = function(n, na) replace(seq_len(n) / 4, na, rep_len(c(NA, NaN), sum(na))),
  complex = function(n, na) {
    x <- complex(real = seq_len(n), imaginary = 1)
    x[na] <- rep_len(c(complex(real = NA, imaginary = 1), complex(real = 1, imaginary = NaN)), sum(na))
    x
  },
  character = function(n, na) replace(rep_len(c("a", "NA", ""), n), na, NA),
  raw = function(n, na) as.raw(seq_len(n) %% 256),
  factor = function(n, na) factor(replace(rep_len(c("x", "y"), n), na, NA)),
  "factor, NA a level" = function(n, na) addNA(factor(replace(rep_len(c("x", "y"), n), na, NA))),
  ordered = function(n, na) factor(replace(rep_len(c("lo", "hi"), n), na, NA), ordered = TRUE),
  Date = function(n, na) replace(as.Date("2024-01-01") + seq_len(n), na, NA),
  POSIXct = function(n, na) replace(as.POSIXct("2024-01-01", tz = "UTC") + seq_len(n), na, NA),
  difftime = function(n, na) replace(as.difftime(seq_len(n), units = "mins"), na, NA),
  POSIXlt = function(n, na) as.POSIXlt(replace(as.POSIXct("2024-01-01", tz = "UTC") + seq_len(n), na, NA)),
  AsIs = function(n, na) I(replace(seq_len(n) / 2, na, NA)),
  "class with is.na()" = function(n, na) structure(ifelse(na, -1, 1) * seq_len(n), class = "velotarpin_negative"),
  list = function(n, na) {
    x <- lapply(seq_len(n), function(i) switch(i %% 4 + 1, i, "a", c(NA, NA), list(NA)))
    x[na] <- rep_len(list(NA, NA_character_, NaN, NA_integer_), sum(na))
    x
  },
  "compact sequence" = function(n, na) seq_len(n),
  "deferred strings" = function(n, na) as.character(replace(seq_len(n), na, NA)),
  matrix = function(n, na) matrix(replace(seq_len(2 * n), c(na, na), NA), n, 2),
  "named matrix" = function(n, na) matrix(replace(seq_len(3 * n), rep(na, 3), NA), n, 3, dimnames = list(NULL, c("p", "", "q"))),
  "character matrix" = function(n, na) matrix(replace(rep_len("s", 2 * n), c(na, !na), NA), n, 2, dimnames = list(NULL, c("u", "v"))),
  "data frame" = function(n, na) data.frame(x = replace(seq_len(n), na, NA), y = "b")
)
if (requireNamespace("bit64", quietly = TRUE)) {
  column_kinds$integer64 <- function(n, na) {
    x <- bit64::as.integer64(seq_len(n) - 3L)
    x[na] <- NA
    x
  }
}

test_that("every column kind gives what row_patterns(is.na(df)) gives, with NA and without", {
  local_saved_seed()
  set.seed(2801)
  mismatches <- mismatch_list()
  n <- 60L
  for (name in names(column_kinds)) {
    for (with_na in c(TRUE, FALSE)) {
      na <- if (with_na) runif(n) < 0.2 else rep(FALSE, n)
      column <- column_kinds[[name]](n, na)
      df <- data.frame(a = replace(seq_len(n), runif(n) < 0.3, NA))
      df$col <- column
      df$z <- replace(letters[seq_len(n) %% 26 + 1], runif(n) < 0.3, NA)
      alone <- data.frame(row = seq_len(n))
      alone$col <- column
      alone$row <- NULL
      for (k in c(1L, 5L)) {
        label <- sprintf("%s, NA %s, k = %d", name, with_na, k)
        both <- na_outcomes(df, k)
        mismatches$check(identical(both$got, both$want), label)
        both <- na_outcomes(alone, k, "raw")
        mismatches$check(identical(both$got, both$want), paste(label, "alone, raw"))
      }
    }
  }
  expect_no_mismatches(mismatches)
  # The integer64 NA and -1 are read by the class, not as the doubles their
  # bits make (-1 would be NaN).
  skip_if_not_installed("bit64")
  x <- data.frame(v = bit64::as.integer64(c(-1, NA, 2)))
  expect_identical(na_patterns(x)$v, c(FALSE, TRUE))
})

test_that("both counting paths give row_patterns(is.na(df)) for every k and both types", {
  local_saved_seed()
  set.seed(2802)
  mismatches <- mismatch_list()
  mixed <- function(rows, cols) {
    makers <- column_kinds[c("double", "integer", "character", "factor")]
    df <- as.data.frame(lapply(seq_len(cols), function(j) {
      makers[[(j - 1) %% 4 + 1]](rows, runif(rows) < 0.1)
    }), col.names = sprintf("c%d", seq_len(cols)))
    # Patterns that repeat, so counts and ties are at stake.
    df[sample.int(min(rows, 40L), rows, replace = TRUE), , drop = FALSE]
  }
  shapes <- list(
    "direct, 3 columns" = c(500, 3),
    "direct, 16 columns" = c(300, 16),
    "direct, 17 columns on 2^16 rows" = c(65536, 17),
    "hashed, 17 columns" = c(400, 17),
    "hashed, 41 columns" = c(300, 41)
  )
  for (name in names(shapes)) {
    df <- mixed(shapes[[name]][[1]], shapes[[name]][[2]])
    for (k in 1:8) {
      for (type in c("character", "raw")) {
        both <- na_outcomes(df, k, type)
        mismatches$check(identical(both$got, both$want), sprintf("%s, k = %d, %s", name, k, type))
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("a chunk that codes as the zero byte is refused as row_patterns() refuses it", {
  # Eight columns missing as TRUE, FALSE, then six TRUE: 191 in one chunk.
  zero <- as.data.frame(matrix(c(NA, 1, NA, NA, NA, NA, NA, NA), 1))
  for (rows in list(zero, zero[c(1, 1, 1), ])) {
    wide <- cbind(rows, rows, rows)
    for (df in list(rows, wide)) {
      both <- na_outcomes(df, 8L)
      expect_identical(both$got, both$want)
      expect_identical(both$got$class[[1]], "std::range_error")
      both <- na_outcomes(df, 8L, "raw")
      expect_identical(both$got, both$want)
    }
  }
})

test_that("names are is.na()'s, spread columns included, made unique as row_patterns() makes them", {
  df <- data.frame(count = c(1, NA), code = c(NA, "a"))
  df$m <- matrix(c(NA, 1, 2, NA), 2)
  df$d <- data.frame(x = c(NA, 1), count = 1:2)
  names(df)[2] <- ""
  got <- na_patterns(df)
  expect_identical(got, row_patterns(is.na(df)))
  expect_identical(names(got), c("count", "code", "count.1", "V2", "V3", "V4", "x", "count.2"))
})

test_that("a matrix of any type gives row_patterns(is.na(m))", {
  local_saved_seed()
  set.seed(2803)
  values <- list(
    logical = c(TRUE, NA, FALSE), integer = c(1L, NA), double = c(NaN, 1, NA), complex = c(NA, 1i),
    character = c("a", NA, "NA"), raw = as.raw(1:3), list = list(NA, 1, "b", c(NA, NA))
  )
  for (name in names(values)) {
    m <- matrix(sample(values[[name]], 60, replace = TRUE), 20, dimnames = list(NULL, c("a", "b", "")))
    both <- na_outcomes(m, 2L)
    expect_identical(both$got, both$want, info = name)
  }
  table <- table(c("a", "b", "a"), c("x", "y", "y"))
  both <- na_outcomes(table, 3L)
  expect_identical(both$got, both$want)
})

test_that("tables without rows or columns give what row_patterns(is.na()) gives", {
  cases <- list(
    "data.frame()" = data.frame(),
    "rows, no columns" = airquality[, 0],
    "columns, no rows" = airquality[0, ],
    "0 x 0 matrix" = matrix(1, 0, 0),
    "matrix, no columns" = matrix("a", 3, 0)
  )
  for (name in names(cases)) {
    for (type in c("character", "raw")) {
      both <- na_outcomes(cases[[name]], 4L, type)
      expect_identical(both$got, both$want, info = paste(name, type))
    }
  }
})

test_that("columns not in memory are read by regions, and give the same table", {
  local_saved_seed()
  set.seed(2804)
  n <- 5000L
  ints <- replace(sample.int(9L, 3 * n, replace = TRUE), runif(3 * n) < 0.2, NA)
  dbls <- replace(runif(2 * n), runif(2 * n) < 0.2, NA)
  mapped_ints <- mapped_matrix(ints, n, 3L)
  mapped_dbls <- mapped_matrix(dbls, n, 2L)
  df <- data.frame(id = seq_len(n))
  df$i <- mapped_ints
  df$d <- mapped_dbls
  want <- data.frame(id = seq_len(n))
  want$i <- matrix(ints, n)
  want$d <- matrix(dbls, n)
  for (k in c(1L, 3L, 8L)) {
    expect_identical(na_patterns(df, k), row_patterns(is.na(want), k))
    expect_identical(na_patterns(mapped_ints, k), row_patterns(is.na(matrix(ints, n)), k))
  }
  # A compact sequence says it has no NA, and is not read.
  compact <- data.frame(s = seq_len(1e6))
  expect_identical(na_patterns(compact)$count, 1000000L)
})

test_that("errors come in row_patterns()'s order, and a column's is.na() is checked", {
  invalid <- function(message) cpp_error("std::invalid_argument", message)
  bad <- function(answer) structure(1:3, answer = answer, class = "velotarpin_badna")
  df3 <- data.frame(a = 1:3)
  with_bad <- function(answer, name = "b") {
    df <- df3
    df$b <- bad(answer)
    names(df)[[2]] <- name
    df
  }
  cases <- list(
    list(call = quote(na_patterns(list(a = 1))), want = invalid(not_data_message)),
    list(call = quote(na_patterns(1:3)), want = invalid(not_data_message)),
    list(call = quote(na_patterns(NULL, 9L)), want = invalid(not_data_message)),
    list(call = quote(na_patterns(new.env())), want = invalid(not_data_message)),
    list(call = quote(na_patterns(list(), "2")), want = not_compatible(type_message("character", "integer"))),
    list(call = quote(na_patterns(df3, 1:2)), want = not_compatible(extent_message(2))),
    list(call = quote(na_patterns(data.frame(), 0L)), want = invalid(bad_k_message("0"))),
    list(call = quote(na_patterns(df3, 9L)), want = invalid(pattern_big_k_message(9))),
    list(call = quote(na_patterns(df3, type = "text")), want = outcome(row_patterns(is.na(df3), type = "text"))),
    # k's range before any column's is.na() is asked.
    list(call = quote(na_patterns(with_bad(1L), NA_integer_)), want = invalid(bad_k_message("NA"))),
    list(call = quote(na_patterns(with_bad(c(TRUE, FALSE)))), want = invalid(column_na_message('column "b"', 3))),
    list(call = quote(na_patterns(with_bad(1:3))), want = invalid(column_na_message('column "b"', 3))),
    list(call = quote(na_patterns(with_bad(matrix(TRUE, 2, 2)))), want = invalid(column_na_message('column "b"', 3))),
    list(call = quote(na_patterns(with_bad(matrix(TRUE, 3, 2)))), want = outcome(row_patterns(is.na(with_bad(matrix(TRUE, 3, 2)))))),
    list(call = quote(na_patterns(with_bad(NULL, ""))), want = invalid(column_na_message("column 2", 3))),
    list(
      call = quote(na_patterns(structure(matrix(1:4, 2), class = "velotarpin_badna", answer = TRUE))),
      want = invalid(column_na_message("data", 2))
    )
  )
  for (case in cases) {
    expect_identical(outcome(eval(case$call)), case$want, info = deparse(case$call))
  }
  # An error of a column's own is.na() method reaches the caller as it is.
  registerS3method("is.na", "velotarpin_failing", function(x) stop("no answer here"))
  failing <- data.frame(a = 1:2)
  failing$f <- structure(1:2, class = "velotarpin_failing")
  expect_identical(outcome(na_patterns(failing)), outcome(row_patterns(is.na(failing))))
})

test_that("the data are left as they were", {
  df <- data.frame(a = c(1, NA, 3), s = c("x", NA, "z"))
  df$l <- list(NA, 2, "b")
  df$n <- structure(c(-1, 2, 3), class = "velotarpin_negative")
  copy <- df
  na_patterns(df, 2)
  na_patterns(df, 8, "raw")
  expect_identical(df, copy)
})

test_that("row_patterns() takes k = 5 by default, as na_patterns() does", {
  expect_identical(row_patterns(is.na(airquality)), row_patterns(is.na(airquality), 5L))
  expect_identical(na_patterns(airquality), row_patterns(is.na(airquality), 5L))
  expect_identical(formals(na_patterns)$k, 5L)
})
