# row_patterns(): the distinct rows of a matrix against the model of the
# patterns, their order, the codes as compress_rows() gives them, names,
# data frames, empty matrices, the zero byte and every check in its order.

pattern_bad_k <- function(k) cpp_error("std::invalid_argument", pattern_big_k_message(k))

# Column names of every awkward kind, for a matrix of `cols` columns.
random_colnames <- function(cols) {
  switch(sample.int(4L, 1L),
    NULL,
    paste0("c", seq_len(cols)),
    sample(c("a", "count", "code", NA, "", "V1", "V2", "a.1", "count.1"), cols, replace = TRUE),
    rev(paste0("V", seq_len(cols)))
  )
}

test_that("patterns of both forms match the model on seeded random matrices of every kind", {
  local_saved_seed()
  set.seed(2301)
  mismatches <- mismatch_list()
  compared <- c(patterns = 0, errors = 0, wide = 0)
  for (kind in c("logical", "integer", "double", "odd")) {
    for (k in 1:8) {
      # 8k columns: the most cells whose codes fit in eight bytes.
      for (cols in unique(c(1L, k - 1L, k, k + 1L, 3L * k + 2L, 20L, 8L * k, 9L * k + 1L))) {
        if (cols < 1L) next
        rows <- sample(c(1L, 2L, 7L, 60L, 300L), 1)
        x <- repeated_rows(kind, rows, cols, sample(c(1L, 3L, 12L, rows), 1))
        colnames(x) <- random_colnames(cols)
        if (rows > 1L && runif(1) < 0.3) rownames(x) <- paste0("r", seq_len(rows))
        label <- sprintf("%s, %d x %d, k = %d", kind, rows, cols, k)
        want <- outcome(row_patterns_reference(x, k))
        shape <- list(rows = rows, columns = cols, k = k)
        mismatches$compare(outcome(row_patterns(x, k)), want, label, shape)
        mismatches$compare(row_patterns(x, k, type = "raw"), row_patterns_reference(x, k, raw = TRUE), paste(label, "(raw)"), shape)
        if (is.list(want) && is.data.frame(want)) {
          compared[["patterns"]] <- compared[["patterns"]] + 1
          compared[["wide"]] <- compared[["wide"]] + (ceiling(cols / k) > 8)
        } else {
          compared[["errors"]] <- compared[["errors"]] + 1
        }
      }
    }
  }
  expect_no_mismatches(mismatches)
  expect_true(all(compared > 0), label = "patterns, zero-byte errors and codes of more than 8 bytes were compared")
})

test_that("a small table comes out with its counts, order, codes and cells", {
  # Rows by pattern: FT twice, TT, FT, FF, TT, NA T; k = 2 codes FT as "B",
  # TT as "D", FF as "A". FT and NA T share a pattern.
  x <- matrix(c(FALSE, TRUE, FALSE, FALSE, TRUE, NA, TRUE, TRUE, TRUE, FALSE, TRUE, TRUE), 6,
    dimnames = list(NULL, c("a", "b"))
  )
  want <- data.frame(
    count = c(3L, 2L, 1L), code = c("B", "D", "A"),
    a = c(FALSE, TRUE, FALSE), b = c(TRUE, TRUE, FALSE)
  )
  expect_identical(row_patterns(x, 2), want)
  expect_identical(row_patterns(x, 1)$code, c("AB", "BB", "AA"))
  raw <- want
  raw$code <- list(as.raw(0x42), as.raw(0x44), as.raw(0x41))
  expect_identical(row_patterns(x, 2, type = "raw"), raw)
  # Ties go by first appearance: "D" (row 2) before "B" (row 3).
  tie <- rbind(c(FALSE, FALSE), c(TRUE, TRUE), c(FALSE, TRUE), c(FALSE, TRUE), c(TRUE, TRUE))
  expect_identical(row_patterns(tie, 2)$code, c("D", "B", "A"))
  expect_identical(row_patterns(tie, 2)$count, c(2L, 2L, 1L))
})

test_that("which pattern each row has is match() of its code, and the patterns are its cells", {
  local_saved_seed()
  set.seed(2302)
  mismatches <- mismatch_list()
  for (k in 1:8) {
    x <- repeated_rows(sample(c("logical", "integer", "double", "odd"), 1), 500L, sample(c(3L, 17L, 40L), 1), 25L)
    codes <- outcome(compress_rows(x, k))
    if (!is.character(codes)) next
    patterns <- row_patterns(x, k)
    which <- match(codes, patterns$code)
    cells <- as.matrix(patterns[-(1:2)])
    truth <- !is.na(x) & x != 0
    dimnames(cells) <- dimnames(truth) <- NULL
    mismatches$check(
      !anyNA(which) && identical(tabulate(which, nrow(patterns)), patterns$count) &&
        identical(cells[which, , drop = FALSE], truth) && !anyDuplicated(patterns$code),
      sprintf("k = %d", k)
    )
  }
  expect_no_mismatches(mismatches)
})

test_that("many rows and many patterns: slices, counts direct and hashed, a table that grows, and the order", {
  local_saved_seed()
  set.seed(2303)
  # Up to 16 cells, and up to log2(2 * rows), codes are counted directly;
  # beyond, and for codes of more than eight bytes, in a hash table.
  cases <- list(
    "few patterns, 70000 rows, hashed" = repeated_rows("logical", 70000L, 20L, 40L),
    "odd TRUEs, 70000 rows, 17 cells counted directly" = repeated_rows("odd", 70000L, 17L, 3000L),
    "distinct rows, 13 cells counted directly" = matrix(sample(c(TRUE, FALSE, NA), 9000L * 13L, replace = TRUE), 9000L),
    "mostly distinct rows" = matrix(sample(c(TRUE, FALSE), 40000L * 24L, replace = TRUE), 40000L),
    "wide codes, mostly distinct" = matrix(sample(c(TRUE, FALSE, NA), 20000L * 30L, replace = TRUE), 20000L),
    # About 95,000 patterns: a table of more than 2^16 slots, which fills to
    # half of them before it grows.
    "more than 65536 patterns, hashed" = matrix(sample(c(TRUE, FALSE), 1e5 * 20L, replace = TRUE), 1e5),
    # Two patterns: counts from 4 per pattern plus 1024 on are sorted apart
    # from the rest, and 1032 is that bound itself.
    "a count at the bound of the counting pass" = matrix(c(rep(TRUE, 1032L), rep(FALSE, 5L)), ncol = 1L)
  )
  for (label in names(cases)) {
    x <- cases[[label]]
    k <- if (startsWith(label, "wide")) 2L else 5L
    # compress_rows() is held to the model elsewhere; its codes, tabled in
    # order of first appearance, are the patterns.
    codes <- compress_rows(x, k)
    firsts <- which(!duplicated(codes))
    count <- tabulate(match(codes, codes[firsts]), length(firsts))
    ord <- order(-count, firsts)
    got <- row_patterns(x, k)
    expect_identical(got$code, codes[firsts][ord], info = label)
    expect_identical(got$count, count[ord], info = label)
    cells <- unname(as.matrix(got[-(1:2)]))
    rows <- x[firsts[ord], , drop = FALSE]
    expect_identical(cells, unname(!is.na(rows) & rows), info = label)
  }
})

test_that("columns are named by colnames(x), V<j> where missing, then made unique", {
  x <- matrix(rep_len(c(TRUE, FALSE), 7), 1, 7)
  cases <- list(
    "none" = list(given = NULL, want = paste0("V", 1:7)),
    "all given" = list(given = letters[1:7], want = letters[1:7]),
    "NA and empty" = list(given = c("a", NA, "", "d", NA, "f", ""), want = c("a", "V2", "V3", "d", "V5", "f", "V7")),
    "clashes with count and code" = list(
      given = c("count", "code", "count", "a", "a", "count.1", ""),
      # make.unique() skips a suffix already taken: count.1 is given.
      want = c("count.2", "code.1", "count.3", "a", "a.1", "count.1", "V7")
    ),
    "a V<j> given twice" = list(given = c("V2", NA, "V2", "b", "", "V6", "x"), want = c("V2", "V2.1", "V2.2", "b", "V5", "V6", "x"))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    colnames(x) <- case$given
    got <- row_patterns(x, 3)
    expect_identical(names(got), c("count", "code", case$want), info = label)
    expect_identical(names(row_patterns(x, 3, type = "raw")), names(got), info = label)
    expect_identical(names(got), names(row_patterns_reference(x, 3)), info = label)
  }
})

test_that("the result is a plain data frame: no names on its columns, compact row names, no other attributes", {
  x <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, NA), 3, dimnames = list(c("r1", "r2", "r3"), c("u", "v")))
  for (type in c("character", "raw")) {
    got <- row_patterns(x, 2, type = type)
    expect_identical(names(attributes(got)), c("names", "class", "row.names"), info = type)
    expect_identical(class(got), "data.frame", info = type)
    expect_identical(.row_names_info(got), -3L, info = type)
    for (column in names(got)) expect_null(attributes(got[[column]]), info = paste(type, column))
    expect_identical(typeof(got$code), if (type == "raw") "list" else "character", info = type)
  }
})

test_that("a data frame is taken as as.matrix() makes it; is.na() of one gives its missing-data patterns", {
  df <- data.frame(a = c(TRUE, FALSE, NA, TRUE), b = c(1L, 0L, 5L, 1L), c = c(0.5, NaN, 0, 2))
  named <- df
  row.names(named) <- c("r1", "r2", "r3", "r4")
  for (d in list(df, named, df[c(1, 1)])) {
    for (k in c(1L, 2L, 5L)) {
      expect_identical(row_patterns(d, k), row_patterns_reference(as.matrix(d), k))
      expect_identical(row_patterns(d, k, type = "raw"), row_patterns_reference(as.matrix(d), k, raw = TRUE))
    }
  }
  missing_data <- data.frame(x = c(1, NA, 3, NA, 5), y = c("a", NA, NA, NA, "e"))
  expect_identical(
    row_patterns(is.na(missing_data), 5),
    data.frame(count = c(2L, 2L, 1L), code = c("A", "D", "B"), x = c(FALSE, TRUE, FALSE), y = c(FALSE, TRUE, TRUE))
  )
  # A character column makes a character matrix, which is refused.
  expect_identical(
    outcome(row_patterns(data.frame(a = TRUE, b = "x"), 1)),
    cpp_error("std::invalid_argument", not_matrix_message)
  )
})

test_that("an ALTREP matrix is read like the same matrix in memory", {
  m <- sort(c(20L, 0L, 3L, 0L, 1:16, 0L, 0L, 7L, 1L)) # a sorted wrapper, which keeps a dim
  dim(m) <- c(6L, 4L)
  skip_without_internal("inspect")
  skip_if_not(
    any(grepl("wrapper|compact", utils::capture.output(.Internal(inspect(m))))),
    "this R gives no ALTREP matrix this way"
  )
  plain <- matrix(sort(c(20L, 0L, 3L, 0L, 1:16, 0L, 0L, 7L, 1L)), 6L, 4L)
  for (k in c(1L, 2L, 3L, 8L)) {
    expect_identical(row_patterns(m, k, type = "raw"), row_patterns_reference(plain, k, raw = TRUE))
    expect_identical(outcome(row_patterns(m, k)), outcome(row_patterns_reference(plain, k)))
  }
})

test_that("a matrix not in memory is counted by blocks, as the same matrix in memory", {
  local_saved_seed()
  set.seed(2311)
  # Counted directly (from its cells, several blocks to a slice of rows) and
  # from codes (a matrix too wide to count directly).
  # The class gives every region whole, in parts of 777 cells, or not at
  # all (each cell read alone); a logical one holds TRUEs other than 1.
  shapes <- list(
    integer = c(70000, 17), double = c(30000, 12), integer = c(20000, 24), double = c(5, 3),
    logical = c(40000, 17), logical = c(20000, 24), logical = c(7, 5)
  )
  mosts <- c(Inf, Inf, 777, 0, Inf, 777, 0)
  mismatches <- mismatch_list()
  for (i in seq_along(shapes)) {
    shape <- shapes[[i]]
    kind <- names(shapes)[[i]]
    cells <- sample(c(0, 1, -3, NA), prod(shape), replace = TRUE, prob = c(4, 5, 1, 1))
    if (kind == "integer") cells <- as.integer(cells)
    if (kind == "logical") cells <- readBin(writeBin(as.integer(cells), raw()), "logical", n = length(cells))
    x <- mapped_matrix(cells, shape[[1]], shape[[2]], most = mosts[[i]])
    plain <- matrix(cells, shape[[1]], shape[[2]])
    for (k in c(1L, 3L, 5L, 8L)) {
      label <- sprintf("%s, %d x %d, at most %g cells a region, k = %d", kind, nrow(x), ncol(x), mosts[[i]], k)
      mismatches$check(identical(row_patterns(x, k, type = "raw"), row_patterns(plain, k, type = "raw")), paste(label, "(raw)"))
      mismatches$check(identical(outcome(row_patterns(x, k)), outcome(row_patterns(plain, k))), label)
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("a tall matrix counted directly gives the patterns of its row codes", {
  # 2^17 patterns are possible, fewer than twice the rows: counted directly
  # from the cells. The patterns are those of compress_rows()' codes, in
  # their order, with their cells; from k = 8 on both refuse the same zero
  # byte.
  local_saved_seed()
  set.seed(2312)
  x <- matrix(sample(c(TRUE, FALSE, NA), 70000 * 17, replace = TRUE, prob = c(3, 2, 1)), 70000)
  for (k in c(1L, 4L, 5L, 7L, 8L)) {
    codes <- outcome(compress_rows(x, k))
    if (!is.character(codes)) {
      expect_identical(outcome(row_patterns(x, k)), codes, label = sprintf("k = %d", k))
      next
    }
    distinct <- unique(codes)
    counts <- tabulate(match(codes, distinct), length(distinct))
    in_order <- order(-counts, seq_along(distinct))
    got <- row_patterns(x, k)
    expect_identical(got$code, distinct[in_order], label = sprintf("k = %d, codes", k))
    expect_identical(got$count, counts[in_order], label = sprintf("k = %d, counts", k))
    expect_identical(unname(as.matrix(got[-(1:2)])), decompress_rows(distinct[in_order], k, 17L),
      label = sprintf("k = %d, cells", k)
    )
  }
})

test_that("no rows give no patterns and the same columns; no columns one pattern of the empty code", {
  empty_df <- function(columns) structure(columns, class = "data.frame", row.names = integer(0))
  cases <- list(
    "0 x 0" = list(
      x = matrix(logical(0), 0, 0), k = 3L,
      chr = empty_df(list(count = integer(0), code = character(0))),
      raw = empty_df(list(count = integer(0), code = list()))
    ),
    "0 x 3, named" = list(
      x = matrix(integer(0), 0, 3, dimnames = list(NULL, c("a", NA, "code"))), k = 8L,
      chr = empty_df(list(count = integer(0), code = character(0), a = logical(0), V2 = logical(0), code.1 = logical(0))),
      raw = empty_df(list(count = integer(0), code = list(), a = logical(0), V2 = logical(0), code.1 = logical(0)))
    ),
    "3 x 0" = list(
      x = matrix(TRUE, 3, 0), k = 2L,
      chr = data.frame(count = 3L, code = ""),
      raw = structure(list(count = 3L, code = list(raw(0))), class = "data.frame", row.names = c(NA, -1L))
    ),
    "2 x 0, row names" = list(
      x = matrix(TRUE, 2, 0, dimnames = list(c("a", "b"), NULL)), k = 8L,
      chr = data.frame(count = 2L, code = ""),
      raw = structure(list(count = 2L, code = list(raw(0))), class = "data.frame", row.names = c(NA, -1L))
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(row_patterns(case$x, case$k), case$chr, info = label)
    expect_identical(row_patterns(case$x, case$k, type = "raw"), case$raw, info = label)
    expect_identical(row_patterns(case$x, case$k), row_patterns_reference(case$x, case$k), info = label)
  }
})

test_that("a zero byte is compress_rows()'s error, for the first chunk and row in row order; the raw form keeps it", {
  zero <- c(TRUE, FALSE, rep(TRUE, 6)) # 191 at k = 8: the zero byte
  f8 <- rep(FALSE, 8)
  cases <- list(
    "row 1, chunk 1" = list(x = rbind(c(zero, f8)), chunk = 1, row = 1),
    "row 3, chunk 2" = list(x = rbind(c(f8, f8), c(f8, f8), c(f8, zero)), chunk = 2, row = 3),
    "row order, not column order" = list(x = rbind(c(f8, zero), c(zero, f8)), chunk = 2, row = 1),
    "a later row, after a slice" = list(x = rbind(matrix(FALSE, 70000, 16), c(zero, zero)), chunk = 1, row = 70001),
    # 17 columns of few rows are counted in a table, from codes made a slice
    # of 16384 rows at a time: the row is the second slice's first.
    "a later row, after a slice of codes" = list(
      x = rbind(matrix(FALSE, 16384, 17), c(zero, rep(FALSE, 9))), chunk = 1, row = 16385
    ),
    "integer matrix" = list(x = rbind(rep(0L, 16), as.integer(c(zero, zero)) * 5L), chunk = 1, row = 2)
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    want <- cpp_error("std::range_error", row_zero_byte_message(case$chunk, case$row))
    expect_identical(outcome(row_patterns(case$x, 8)), want, info = label)
    expect_identical(outcome(row_patterns(case$x, 8)), outcome(compress_rows(case$x, 8)), info = label)
    raw <- row_patterns(case$x, 8, type = "raw")
    expect_true(any(vapply(raw$code, function(code) any(code == as.raw(0)), NA)), info = label)
    expect_identical(sum(raw$count), nrow(case$x), info = label)
  }
})

test_that("k is converted first, then x is checked, then k's range and its limit of 8, even for an empty matrix", {
  x <- matrix(c(TRUE, FALSE, NA, TRUE), 2)
  refused_matrix <- cpp_error("std::invalid_argument", not_matrix_message)
  row_bad_k <- function(what) cpp_error("std::invalid_argument", bad_k_message(what))
  cases <- list(
    # 1. k's conversion: wins over a bad x
    "k a string, x a list" = list(x = list(TRUE), k = "9", want = not_compatible(type_message("character", "integer"))),
    "k of length 2, x NULL" = list(x = NULL, k = 9:10, want = not_compatible(extent_message(2))),
    "k NULL, x valid" = list(x = x, k = NULL, want = not_compatible(extent_message(0))),
    "k 2^31" = list(x = NULL, k = 2^31, want = cpp_error("std::invalid_argument", big_k_message("2147483648"))),
    # 2. x: a logical or numeric matrix; before k's range
    "x a vector, k 9" = list(x = c(TRUE, FALSE), k = 9L, want = refused_matrix),
    "x NULL, k 0" = list(x = NULL, k = 0L, want = refused_matrix),
    "x a character matrix" = list(x = matrix("TRUE", 1, 1), k = 1L, want = refused_matrix),
    "x a 3-d array" = list(x = array(TRUE, c(2, 2, 2)), k = 1L, want = refused_matrix),
    # 3. k below 1 or NA, even without rows or columns
    "k 0" = list(x = x, k = 0L, want = row_bad_k("0")),
    "k NA" = list(x = x, k = NA, want = row_bad_k("NA")),
    "k -2.5" = list(x = x, k = -2.5, want = row_bad_k("-2")),
    "k 0, no rows" = list(x = matrix(TRUE, 0, 3), k = 0L, want = row_bad_k("0")),
    "k FALSE, 0 x 0" = list(x = matrix(logical(0), 0, 0), k = FALSE, want = row_bad_k("0")),
    # 4. k above 8, even without rows or columns
    "k 9" = list(x = x, k = 9L, want = pattern_bad_k(9)),
    "k 9.9" = list(x = x, k = 9.9, want = pattern_bad_k(9)),
    "k 2^31 - 1" = list(x = x, k = .Machine$integer.max, want = pattern_bad_k(.Machine$integer.max)),
    "k 9, no columns" = list(x = matrix(TRUE, 3, 0), k = 9L, want = pattern_bad_k(9)),
    "k 100, 0 x 0" = list(x = matrix(logical(0), 0, 0), k = 100, want = pattern_bad_k(100)),
    # and what passes: 8 and what converts to it
    "k 8.9" = list(x = x, k = 8.9, want = row_patterns_reference(x, 8L)),
    "k TRUE" = list(x = x, k = TRUE, want = row_patterns_reference(x, 1L))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    want <- case$want
    expect_identical(outcome(row_patterns(case$x, case$k)), want, info = label)
    if (is.data.frame(want)) want$code <- lapply(want$code, charToRaw)
    expect_identical(outcome(row_patterns(case$x, case$k, type = "raw")), want, info = label)
  }
})
