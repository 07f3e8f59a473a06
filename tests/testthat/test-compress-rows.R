# compress_rows(): one code per row against the model, every kind of
# element, names, data frames, an ALTREP matrix, empty matrices, the zero
# byte, every check in its order, and round trips.

raw_zero_byte <- function(chunk, row) cpp_error("std::range_error", row_zero_byte_message(chunk, row))
refused_matrix <- cpp_error("std::invalid_argument", not_matrix_message)
row_bad_k <- function(what) cpp_error("std::invalid_argument", bad_k_message(what))

test_that("codes of both forms match the model on seeded random matrices of every kind", {
  local_saved_seed()
  set.seed(1801)
  mismatches <- mismatch_list()
  compared <- c(codes = 0, errors = 0)
  for (kind in c("logical", "integer", "double", "odd")) {
    for (k in c(1:9, 10L, 16L, 33L, 64L)) {
      for (cols in unique(c(1L, k - 1L, k, k + 1L, 3L * k + 2L, 20L))) {
        if (cols < 1L) next
        x <- random_matrix(kind, sample(c(1L, 2L, 7L, 33L), 1), cols)
        label <- sprintf("%s, %d x %d, k = %d", kind, nrow(x), cols, k)
        want <- outcome(compress_rows_reference(x, k))
        shape <- list(rows = nrow(x), columns = cols, k = k)
        mismatches$compare(outcome(compress_rows(x, k)), want, label, shape, row_chunk_cells(x, k))
        mismatches$compare(
          compress_rows(x, k, type = "raw"), compress_rows_reference(x, k, raw = TRUE),
          paste(label, "(raw)"), shape, row_chunk_cells(x, k)
        )
        if (is.character(want)) {
          compared[["codes"]] <- compared[["codes"]] + 1
          # Row i's code is the code of the row as a vector.
          by_row <- vapply(seq_len(nrow(x)), function(i) compress_logical(x[i, ], k), "")
          mismatches$compare(unname(compress_rows(x, k)), by_row, paste(label, "(by row)"), shape, row_chunk_cells(x, k))
        } else {
          compared[["errors"]] <- compared[["errors"]] + 1
        }
      }
    }
  }
  expect_no_mismatches(mismatches)
  expect_true(all(compared > 0), label = "both codes and zero-byte errors were compared")
})

test_that("a TRUE is any value other than 0 and NA, in logical and numeric matrices alike", {
  odd <- readBin(writeBin(c(2L, 0L, -1L, NA, 1L, 256L), raw()), "logical", n = 6)
  cases <- list(
    "odd TRUEs" = matrix(odd, 2),
    "integers" = matrix(c(2L, 0L, -1L, NA, 1L, 256L), 2),
    "doubles" = matrix(c(0.5, 0, -Inf, NaN, 1, 1e300), 2)
  )
  for (label in names(cases)) {
    # Rows T T T and F N T, so the codes of k = 3 are "H" (7) and "B" (1).
    expect_identical(compress_rows(cases[[label]], 3), c("H", "B"), info = label)
  }
})

test_that("row names name the codes; without them there are no names and no dimnames", {
  base <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, NA), 2)
  cases <- list(
    "row names" = list(dimnames = list(c("a", "b"), NULL), names = c("a", "b")),
    "row and column names" = list(dimnames = list(c("a", "b"), c("u", "v", "w")), names = c("a", "b")),
    "column names only" = list(dimnames = list(NULL, c("u", "v", "w")), names = NULL),
    "none" = list(dimnames = NULL, names = NULL)
  )
  for (label in names(cases)) {
    x <- base
    dimnames(x) <- cases[[label]]$dimnames
    want <- cases[[label]]$names
    got <- compress_rows(x, 2)
    # Rows T T F and F T NA: "DA" and "BA".
    expect_identical(got, structure(c("DA", "BA"), names = want), info = label)
    expect_identical(names(attributes(got)), if (!is.null(want)) "names", info = label)
    raw <- compress_rows(x, 2, type = "raw")
    expect_identical(dimnames(raw), if (!is.null(want)) list(want, NULL), info = label)
    expect_identical(names(attributes(raw)), c("dim", if (!is.null(want)) "dimnames"), info = label)
    expect_identical(unname(raw), matrix(as.raw(c(0x44, 0x42, 0x41, 0x41)), 2), info = label)
  }
})

test_that("a data frame is taken as as.matrix() makes it", {
  df <- data.frame(a = c(TRUE, FALSE, NA), b = c(1L, 0L, 5L), c = c(0.5, NaN, 0))
  named <- df
  row.names(named) <- c("r1", "r2", "r3")
  cases <- list("automatic row names" = df, "row names" = named, "logical columns" = df[c(1, 1)])
  for (label in names(cases)) {
    d <- cases[[label]]
    for (k in c(1L, 2L, 5L)) {
      expect_identical(compress_rows(d, k), compress_rows_reference(as.matrix(d), k), info = label)
      expect_identical(
        compress_rows(d, k, type = "raw"), compress_rows_reference(as.matrix(d), k, raw = TRUE),
        info = label
      )
    }
  }
  expect_null(names(compress_rows(df, 2)))
  expect_identical(names(compress_rows(named, 2)), c("r1", "r2", "r3"))
  # Missing-data patterns: is.na() of a data frame is already a matrix.
  expect_identical(compress_rows(is.na(df), 3), c("A", "B", "E"))
  # A character column makes a character matrix, which is refused.
  expect_identical(outcome(compress_rows(data.frame(a = TRUE, b = "x"), 1)), refused_matrix)
})

test_that("an ALTREP matrix is read like the same matrix in memory", {
  m <- sort(c(20L, 0L, 3L, 0L, 1:16)) # a sorted wrapper, which keeps a dim
  dim(m) <- c(4L, 5L)
  skip_without_internal("inspect")
  skip_if_not(
    any(grepl("wrapper|compact", utils::capture.output(.Internal(inspect(m))))),
    "this R gives no ALTREP matrix this way"
  )
  plain <- matrix(sort(c(20L, 0L, 3L, 0L, 1:16)), 4L, 5L)
  for (k in c(1L, 2L, 3L, 5L, 8L)) {
    expect_identical(compress_rows(m, k, type = "raw"), compress_rows_reference(plain, k, raw = TRUE))
    expect_identical(outcome(compress_rows(m, k)), outcome(compress_rows_reference(plain, k)))
  }
})

test_that("a matrix not in memory is read by blocks, every block where it belongs", {
  local_saved_seed()
  set.seed(1803)
  # Tall ones take several blocks of rows (and slices of the character
  # form), wide ones blocks of chunks, one row from 2^18 columns on.
  # The class gives every region whole, in parts of 777 cells, or not at
  # all (each cell read alone); a logical one holds TRUEs other than 1.
  shapes <- list(c(3, 7), c(70001, 3), c(20000, 24), c(2, 300001), c(300, 1000))
  mosts <- c(Inf, 777, 0)
  # Its cells really are out of reach but for the element and region API.
  expect_error(mapped_matrix(c(TRUE, NA), 1, 2) + 0L, "not in memory")
  mismatches <- mismatch_list()
  for (s in seq_along(shapes)) {
    shape <- shapes[[s]]
    for (kind in c("integer", "double", "logical")) {
      cells <- sample(c(0, 1, -3, NA), prod(shape), replace = TRUE, prob = c(4, 5, 1, 1))
      if (kind == "integer") cells <- as.integer(cells)
      if (kind == "logical") cells <- readBin(writeBin(as.integer(cells), raw()), "logical", n = length(cells))
      most <- mosts[[(s + match(kind, c("integer", "double", "logical"))) %% 3 + 1]]
      x <- mapped_matrix(cells, shape[[1]], shape[[2]], most = most)
      plain <- matrix(cells, shape[[1]], shape[[2]])
      for (k in c(1L, 3L, 8L, 9L, 13L, 100000L)) {
        label <- sprintf("%s, %d x %d, at most %g cells a region, k = %d", kind, nrow(x), ncol(x), most, k)
        mismatches$check(identical(compress_rows(x, k, type = "raw"), compress_rows(plain, k, type = "raw")), paste(label, "(raw)"))
        mismatches$check(identical(outcome(compress_rows(x, k)), outcome(compress_rows(plain, k))), label)
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("a compact sequence with a dim is read without a copy of it", {
  x <- structure(1:2e7, dim = c(2e6, 10L)) # 80 MB once in memory
  skip_without_internal("inspect")
  skip_if_not(
    any(grepl("wrapper|compact", utils::capture.output(.Internal(inspect(x))))),
    "this R gives no ALTREP matrix this way"
  )
  # R's vector memory at its peak, above what was in use before: the raw
  # codes (4 MB) and no more than a few MB besides.
  before <- gc(reset = TRUE)[2, 2]
  codes <- compress_rows(x, 5, type = "raw")
  peak <- gc()[2, 6]
  expect_identical(dim(codes), c(2e6L, 2L))
  expect_lt(peak - before, 4 + 8)
  expect_identical(codes[c(1, 2e6), ], matrix(as.raw(0x60), 2, 2))
})

test_that("no rows give no codes, no columns one empty code per row", {
  cases <- list(
    "0 x 0" = list(x = matrix(logical(0), 0, 0), k = 3L, chr = character(0), raw = matrix(raw(0), 0, 0)),
    "0 x 7, k = 3" = list(x = matrix(integer(0), 0, 7), k = 3L, chr = character(0), raw = matrix(raw(0), 0, 3)),
    "0 x 7, k = 7" = list(x = matrix(0, 0, 7), k = 7L, chr = character(0), raw = matrix(raw(0), 0, 1)),
    "3 x 0" = list(x = matrix(TRUE, 3, 0), k = 2L, chr = c("", "", ""), raw = matrix(raw(0), 3, 0)),
    "2 x 0, named" = list(
      x = matrix(TRUE, 2, 0, dimnames = list(c("a", "b"), NULL)), k = 9L,
      chr = c(a = "", b = ""), raw = matrix(raw(0), 2, 0, dimnames = list(c("a", "b"), NULL))
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(compress_rows(case$x, case$k), case$chr, info = label)
    expect_identical(compress_rows(case$x, case$k, type = "raw"), case$raw, info = label)
  }
})

test_that("a zero byte is an error naming the first chunk and row in row order; the raw form keeps it", {
  zero <- c(TRUE, FALSE, rep(TRUE, 6)) # 191 at k = 8: the zero byte
  f8 <- rep(FALSE, 8)
  cases <- list(
    "row 1, chunk 1" = list(x = rbind(c(zero, f8)), k = 8L, chunk = 1, row = 1),
    "row 3, chunk 2" = list(x = rbind(c(f8, f8), c(f8, f8), c(f8, zero)), k = 8L, chunk = 2, row = 3),
    "row order, not column order" = list(x = rbind(c(f8, zero), c(zero, f8)), k = 8L, chunk = 2, row = 1),
    "k = 9, shifted out" = list(x = rbind(c(TRUE, zero), c(FALSE, f8)), k = 9L, chunk = 1, row = 1),
    "short last chunk" = list(x = rbind(c(rep(FALSE, 10), zero)), k = 10L, chunk = 2, row = 1),
    "integer matrix" = list(x = rbind(rep(0L, 16), as.integer(c(zero, zero)) * 5L), k = 8L, chunk = 1, row = 2)
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(outcome(compress_rows(case$x, case$k)), raw_zero_byte(case$chunk, case$row), info = label)
    raw <- compress_rows(case$x, case$k, type = "raw")
    expect_identical(raw[case$row, case$chunk], as.raw(0), info = label)
    expect_identical(raw, compress_rows_reference(case$x, case$k, raw = TRUE), info = label)
  }
  expect_error(compress_rows(rbind(zero), 8), class = "std::range_error")
})

test_that("a zero byte past the first slice of rows is named by its row in the whole matrix", {
  zero <- c(TRUE, FALSE, rep(TRUE, 6))
  # The character form codes a slice of rows at a time: up to 16384 rows of
  # few chunks, fewer as rows get wider (8 rows of 2^17 chunks).
  tall <- matrix(FALSE, 16400, 8)
  tall[16390, ] <- zero
  wide <- matrix(FALSE, 10, 2^20)
  wide[9, 1:8] <- zero
  wide[10, 2^20 - 7:0] <- zero
  expect_identical(outcome(compress_rows(tall, 8)), raw_zero_byte(1, 16390))
  expect_identical(outcome(compress_rows(wide, 8)), raw_zero_byte(1, 9))
  wide[9, 1:8] <- FALSE
  expect_identical(outcome(compress_rows(wide, 8)), raw_zero_byte(2^17, 10))
  raw <- compress_rows(wide, 8, type = "raw")
  expect_identical(which(raw == as.raw(0), arr.ind = TRUE), cbind(row = 10L, col = 131072L))
})

test_that("k is converted first, then x is checked, then k's range, even for an empty matrix", {
  x <- matrix(c(TRUE, FALSE, NA, TRUE), 2)
  cases <- list(
    # 1. k's conversion: wins over a bad x
    "k a string, x a list" = list(x = list(TRUE), k = "2", want = not_compatible(type_message("character", "integer"))),
    "k of length 2, x NULL" = list(x = NULL, k = 1:2, want = not_compatible(extent_message(2))),
    "k NULL, x valid" = list(x = x, k = NULL, want = not_compatible(extent_message(0))),
    # 2. x: a logical or numeric matrix; before k's range
    "x a vector, k 0" = list(x = c(TRUE, FALSE), k = 0L, want = refused_matrix),
    "x NULL" = list(x = NULL, k = 1L, want = refused_matrix),
    "x a list" = list(x = list(TRUE, FALSE), k = 1L, want = refused_matrix),
    "x a character matrix" = list(x = matrix("TRUE", 1, 1), k = 1L, want = refused_matrix),
    "x a 3-d array" = list(x = array(TRUE, c(2, 2, 2)), k = 1L, want = refused_matrix),
    "x an empty character matrix, k NA" = list(x = matrix(character(0), 0, 2), k = NA, want = refused_matrix),
    # 3. k's range, even without rows or columns
    "k 0" = list(x = x, k = 0L, want = row_bad_k("0")),
    "k NA" = list(x = x, k = NA, want = row_bad_k("NA")),
    "k -2.5" = list(x = x, k = -2.5, want = row_bad_k("-2")),
    "k 0, no rows" = list(x = matrix(TRUE, 0, 3), k = 0L, want = row_bad_k("0")),
    "k NA, no columns" = list(x = matrix(TRUE, 3, 0), k = NA_integer_, want = row_bad_k("NA")),
    "k FALSE, 0 x 0" = list(x = matrix(logical(0), 0, 0), k = FALSE, want = row_bad_k("0"))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(outcome(compress_rows(case$x, case$k)), case$want, info = label)
    expect_identical(outcome(compress_rows(case$x, case$k, type = "raw")), case$want, info = label)
  }
})

test_that("rows come back from their codes for k up to 8, NA as FALSE", {
  local_saved_seed()
  set.seed(1802)
  mismatches <- mismatch_list()
  for (kind in c("logical", "integer", "double", "odd")) {
    for (k in 1:8) {
      x <- random_matrix(kind, 9L, sample(c(1L, k, 2L * k + 1L, 23L), 1))
      rownames(x) <- sprintf("row%d", seq_len(nrow(x)))
      want <- matrix(!is.na(as.logical(x)) & as.logical(x), nrow(x), dimnames = list(rownames(x), NULL))
      raw <- decompress_rows(compress_rows(x, k, type = "raw"), k, ncol(x))
      mismatches$check(identical(raw, want), sprintf("%s, k = %d, raw", kind, k))
      codes <- outcome(compress_rows(x, k))
      if (is.character(codes)) {
        mismatches$check(identical(decompress_rows(codes, k, ncol(x)), want), sprintf("%s, k = %d, character", kind, k))
      }
    }
  }
  expect_no_mismatches(mismatches)
})
