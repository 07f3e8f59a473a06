# decompress_rows(): row codes of every form (strings, a raw matrix, a list
# of raw vectors) read back against the model, the elements no code holds,
# names, empty cases, and every check in its order.

row_invalid <- function(message) cpp_error("std::invalid_argument", message)

test_that("codes of both forms read back as the model reads them, k = 1 to 20", {
  local_saved_seed()
  set.seed(1803)
  mismatches <- mismatch_list()
  for (k in 1:20) {
    for (p in unique(c(1L, k - 1L, k, k + 1L, 3L * k + 2L))) {
      if (p < 1L) next
      x <- matrix(sample(c(TRUE, FALSE, NA), 6L * p, replace = TRUE), 6L, p)
      raw <- compress_rows(x, k, type = "raw")
      label <- sprintf("p = %d, k = %d", p, k)
      shape <- list(p = p, k = k)
      mismatches$compare(decompress_rows(raw, k, p), decompress_rows_reference(raw, k, p), paste(label, "(raw)"), shape)
      # The same bytes as strings, where no zero byte stands in the way.
      strings <- vapply(seq_len(nrow(raw)), function(i) if (any(raw[i, ] == as.raw(0))) NA_character_ else rawToChar(raw[i, ]), "")
      strings <- strings[!is.na(strings)]
      mismatches$compare(
        decompress_rows(strings, k, p), decompress_rows_reference(strings, k, p),
        paste(label, "(character)"), shape
      )
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("from k = 9 on, all but the last eight elements of a chunk are NA", {
  for (k in c(9L, 16L)) {
    p <- 2L * k + 3L # two full chunks and a short one of 3
    got <- decompress_rows(compress_rows(matrix(TRUE, 2L, p), k, type = "raw"), k, p)
    row <- c(rep(NA, k - 8L), rep(TRUE, 8L), rep(NA, k - 8L), rep(TRUE, 8L), rep(TRUE, 3L))
    expect_identical(got, rbind(row, row, deparse.level = 0), info = sprintf("k = %d", k))
  }
})

test_that("names of the codes become row names; without them there are no dimnames", {
  codes <- c(a = "DA", b = "BA")
  want <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE), 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(decompress_rows(codes, 2, 3), want)
  bare <- decompress_rows(unname(codes), 2, 3)
  expect_identical(bare, unname(want))
  expect_identical(names(attributes(bare)), "dim")
  raw <- matrix(as.raw(c(0x44, 0x42, 0x41, 0x41)), 2, dimnames = list(c("a", "b"), c("u", "v")))
  expect_identical(decompress_rows(raw, 2, 3), want)
  expect_identical(names(attributes(decompress_rows(unname(raw), 2, 3))), "dim")
  # A string's bytes are read as they are, whatever its encoding mark.
  high <- rawToChar(as.raw(c(0xC3, 0xA9)))
  Encoding(high) <- "UTF-8"
  expect_identical(decompress_rows(high, 8, 16), decompress_rows_reference(high, 8, 16))
})

# The class a database's BLOB column comes back with (the blob package's
# list of raw vectors), built by hand, so that no package is needed.
as_blob_by_hand <- function(x) structure(x, ptype = raw(0), class = c("blob", "vctrs_list_of", "vctrs_vctr", "list"))

test_that("a list of raw vectors reads back as the same codes in the other forms do", {
  local_saved_seed()
  set.seed(2311)
  mismatches <- mismatch_list()
  for (k in c(1:10, 13L, 16L)) {
    for (p in unique(c(1L, k, k + 1L, 2L * k + 3L))) {
      x <- matrix(sample(c(TRUE, FALSE, NA), 7L * p, replace = TRUE), 7L, p)
      raw <- compress_rows(x, k, type = "raw")
      listed <- lapply(seq_len(nrow(raw)), function(i) raw[i, ])
      label <- sprintf("p = %d, k = %d", p, k)
      want <- decompress_rows(raw, k, p)
      mismatches$check(identical(want, decompress_rows_reference(listed, k, p)), paste(label, "(model)"))
      mismatches$check(identical(decompress_rows(listed, k, p), want), paste(label, "(list)"))
      mismatches$check(identical(decompress_rows(as_blob_by_hand(listed), k, p), want), paste(label, "(blob)"))
      if (k <= 7L) {
        mismatches$check(identical(decompress_rows(compress_rows(x, k), k, p), want), paste(label, "(strings)"))
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("a list's names become row names, as a character vector's do", {
  m <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE), 2, dimnames = list(c("a", "b"), NULL))
  raw <- compress_rows(m, 2, type = "raw")
  listed <- list(a = raw[1, ], b = raw[2, ])
  expect_identical(decompress_rows(listed, 2, 3), m)
  expect_identical(decompress_rows(listed, 2, 3), decompress_rows(compress_rows(m, 2), 2, 3))
  bare <- decompress_rows(unname(listed), 2, 3)
  expect_identical(bare, unname(m))
  expect_identical(names(attributes(bare)), "dim")
  # asplit() gives a list array named by its dimnames; a code with names of
  # its own (a code matrix's column names) is read by its bytes alone.
  named_cols <- raw
  colnames(named_cols) <- c("u", "v")
  expect_identical(decompress_rows(asplit(named_cols, 1), 2, 3), m)
  expect_identical(decompress_rows(as_blob_by_hand(listed), 2, 3), m)
  # Long names, over more rows than one block of the decoder.
  rows <- 5000L
  big <- matrix(c(TRUE, FALSE), rows, 11)
  long_names <- paste0(strrep("n", 10000), seq_len(rows))
  codes <- compress_rows(big, 5, type = "raw")
  listed <- setNames(lapply(seq_len(rows), function(i) codes[i, ]), long_names)
  expect_identical(decompress_rows(listed, 5, 11), `rownames<-`(big, long_names))
})

test_that("a BLOB column, as DBI gives it back, reads back to its rows", {
  skip_if_not_installed("blob")
  m <- matrix(c(TRUE, FALSE, NA, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE), 3)
  raw <- compress_rows(m, 2, type = "raw")
  stored <- blob::as_blob(lapply(seq_len(nrow(raw)), function(i) raw[i, ]))
  expect_s3_class(stored, "blob")
  want <- !is.na(m) & m
  expect_identical(decompress_rows(stored, 2, 3), want)
  stored[2] <- list(NULL)
  expect_cpp_error(decompress_rows(stored, 2, 3), "std::invalid_argument", code_na_message(2))
  skip_if_not_installed("RSQLite")
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con))
  DBI::dbWriteTable(con, "codes", data.frame(id = 1:3, code = blob::as_blob(lapply(1:3, function(i) raw[i, ]))))
  back <- DBI::dbGetQuery(con, "SELECT code FROM codes ORDER BY id")$code
  expect_identical(decompress_rows(back, 2, 3), want)
})

test_that("no codes give no rows, p = 0 a row of no columns per empty code", {
  cases <- list(
    "no strings" = list(code = character(0), k = 3L, p = 7L, want = matrix(NA, 0, 7)),
    "no raw rows" = list(code = matrix(raw(0), 0, 3), k = 3L, p = 7L, want = matrix(NA, 0, 7)),
    # Without rows a raw matrix holds no code to check, so its width is not
    # compared with the ceiling(p / k) bytes a code needs.
    "no raw rows, wider than a code" = list(code = matrix(raw(0), 0, 5), k = 3L, p = 7, want = matrix(NA, 0, 7)),
    "no raw rows, no columns" = list(code = matrix(raw(0), 0, 0), k = 3L, p = 7, want = matrix(NA, 0, 7)),
    "p = 0, strings" = list(code = c("", ""), k = 2L, p = 0L, want = matrix(NA, 2, 0)),
    "p = 0, raw" = list(code = matrix(raw(0), 3, 0), k = 5L, p = 0, want = matrix(NA, 3, 0)),
    "p = 0, named" = list(code = c(a = ""), k = 1L, p = 0L, want = matrix(NA, 1, 0, dimnames = list("a", NULL))),
    "an empty list" = list(code = list(), k = 3L, p = 7L, want = matrix(NA, 0, 7)),
    # No names to give: no dimnames, though R would keep two NULLs.
    "no strings, empty names" = list(code = setNames(character(0), character(0)), k = 3L, p = 7L, want = matrix(NA, 0, 7)),
    "an empty named list" = list(code = setNames(list(), character(0)), k = 3L, p = 7L, want = matrix(NA, 0, 7)),
    "an empty blob" = list(code = as_blob_by_hand(list()), k = 1L, p = 2L, want = matrix(NA, 0, 2)),
    "p = 0, a list" = list(code = list(raw(0), x = raw(0)), k = 4L, p = 0L,
      want = matrix(NA, 2, 0, dimnames = list(c("", "x"), NULL)))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    got <- decompress_rows(case$code, case$k, case$p)
    expect_identical(got, case$want, info = label)
    expect_identical(names(attributes(got)), names(attributes(case$want)), info = label)
  }
})

test_that("p is required: without it the call stops in R, before any other check", {
  want <- c(r_error(missing_p_message), call = "NULL")
  cases <- list(
    "valid codes and k" = quote(decompress_rows(c("DA", "BA"), 2)),
    "k not a number" = quote(decompress_rows("DA", "2")),
    "code not a code" = quote(decompress_rows(list(1), 1:2)),
    "missing in the caller" = quote((function(cols) decompress_rows("DA", 2, cols))())
  )
  for (label in names(cases)) {
    expect_identical(outcome(eval(cases[[label]]), call = TRUE), want, info = label)
  }
})

test_that("each failure has its message and class, checked in order", {
  cases <- list(
    # 1. k's conversion: wins over a bad p and a bad code
    "k a string" = list(quote(decompress_rows(1, "2", TRUE)), not_compatible(type_message("character", "integer"))),
    "k of length 2" = list(quote(decompress_rows(list(), 1:2, -1)), not_compatible(extent_message(2))),
    # 2. p, before the code
    "p logical, code a number" = list(quote(decompress_rows(1, 2, TRUE)), row_invalid(bad_p_message)),
    # 3. the code, before k's range
    "code a raw vector, k 0" = list(quote(decompress_rows(as.raw(0x41), 0L, 1)), row_invalid(bad_row_code_message)),
    "code NULL" = list(quote(decompress_rows(NULL, 1, 1)), row_invalid(bad_row_code_message)),
    "code a number" = list(quote(decompress_rows(65, 1, 1)), row_invalid(bad_row_code_message)),
    # A data frame is a list, of columns: refused, even a column of raw codes.
    "code a data frame, k 0" = list(quote(decompress_rows(data.frame(code = I(list(as.raw(0x41)))), 0L, 1)),
      row_invalid(bad_row_code_message)),
    "code an empty data frame" = list(quote(decompress_rows(data.frame(), 1, 1)), row_invalid(bad_row_code_message)),
    "code a pairlist" = list(quote(decompress_rows(pairlist(as.raw(0x41)), 1, 1)), row_invalid(bad_row_code_message)),
    # 4. k's range, before the codes, even when there are none
    "k 0" = list(quote(decompress_rows(c("A", NA), 0L, 1)), row_invalid(bad_k_message(0))),
    "k NA, no codes" = list(quote(decompress_rows(character(0), NA, 3)), row_invalid(bad_k_message("NA"))),
    "k 0, a list with a NULL" = list(quote(decompress_rows(list(NULL, "A"), 0L, 1)), row_invalid(bad_k_message(0))),
    # 5. the codes one by one: the first failing code is named
    "code 2 NA" = list(quote(decompress_rows(c("CB", NA, "C"), 2, 3)), row_invalid(code_na_message(2))),
    "code 3 too short before code 4 NA" = list(
      quote(decompress_rows(c("CB", "AA", "C", NA), 2, 3)), row_invalid(row_code_length_message(3, 1, 3, 2))
    ),
    "code 1 too long" = list(quote(decompress_rows("CBA", 2, 3)), row_invalid(row_code_length_message(1, 3, 3, 2))),
    "raw matrix of the wrong width" = list(
      quote(decompress_rows(matrix(as.raw(0x41), 2, 3), 2, 3)), row_invalid(row_code_length_message(1, 3, 3, 2))
    ),
    "byte of a full chunk" = list(
      quote(decompress_rows(c("ABC", "ABI"), 3, 9)), row_invalid(row_byte_range_message(3, 0x49, 2, 3))
    ),
    "byte below 'A' wraps round" = list(
      quote(decompress_rows(matrix(as.raw(c(0x41, 0x40)), 1), 7, 14)), row_invalid(row_byte_range_message(2, 0x40, 1, 7))
    ),
    "byte of a short last chunk" = list(
      quote(decompress_rows(matrix(as.raw(c(0x00, 0x43)), 1), 8, 9)), row_invalid(row_byte_range_message(2, 0x43, 1, 1))
    ),
    "high byte in a string" = list(
      quote(decompress_rows(c("BB", rawToChar(as.raw(c(0x42, 0xE9)))), 2, 4)),
      row_invalid(row_byte_range_message(2, 0xE9, 2, 2))
    ),
    "largest p, code of one byte" = list(
      quote(decompress_rows("A", 1, 2147483647)), row_invalid(row_code_length_message(1, 1, 2147483647, 1))
    ),
    # 5, for a list: a NULL element (a database's NULL) is an NA code, an
    # element of any other type is no code; then the length and the bytes,
    # the first failing element in row order.
    "list, code 2 NULL" = list(quote(decompress_rows(list(as.raw(c(0x43, 0x42)), NULL), 2, 3)), row_invalid(code_na_message(2))),
    "list, code 1 a string" = list(quote(decompress_rows(list("CB"), 2, 3)), row_invalid(code_not_raw_message(1))),
    "list, code 2 a number before code 3 NULL" = list(
      quote(decompress_rows(list(as.raw(c(0x43, 0x42)), 65L, NULL), 2, 3)), row_invalid(code_not_raw_message(2))
    ),
    "list, code 1 a list of raw" = list(quote(decompress_rows(list(list(as.raw(0x41))), 1, 1)), row_invalid(code_not_raw_message(1))),
    "list, code 1 an NA" = list(quote(decompress_rows(list(NA), 1, 1)), row_invalid(code_not_raw_message(1))),
    "list, code 2 too short before code 3 NULL" = list(
      quote(decompress_rows(list(as.raw(c(0x43, 0x42)), as.raw(0x43), NULL), 2, 3)),
      row_invalid(row_code_length_message(2, 1, 3, 2))
    ),
    "list, code 1 empty" = list(quote(decompress_rows(list(raw(0)), 2, 3)), row_invalid(row_code_length_message(1, 0, 3, 2))),
    "list, byte of a short last chunk before code 3 a string" = list(
      quote(decompress_rows(list(as.raw(c(0x43, 0x42)), as.raw(c(0x43, 0x43)), "CB"), 2, 3)),
      row_invalid(row_byte_range_message(2, 0x43, 2, 1))
    ),
    "list, high byte" = list(
      quote(decompress_rows(list(as.raw(c(0x41, 0xE9))), 7, 14)), row_invalid(row_byte_range_message(2, 0xE9, 1, 7))
    ),
    "blob, code 2 NULL" = list(
      quote(decompress_rows(as_blob_by_hand(list(as.raw(0x41), NULL)), 1, 1)), row_invalid(code_na_message(2))
    )
  )
  for (label in names(cases)) {
    expect_identical(outcome(eval(cases[[label]][[1]])), cases[[label]][[2]], info = label)
  }
})

test_that("p is a whole number from 0 to 2147483647 in an unclassed integer or double", {
  refused <- list(
    "logical" = NA, "NA_integer_" = NA_integer_, "NA_real_" = NA_real_, "NaN" = NaN,
    "negative" = -1L, "fraction" = 1.5, "2^31" = 2^31, "Inf" = Inf, "length 2" = c(3, 3),
    "length 0" = integer(0), "string" = "3", "factor" = factor(3),
    "classed double" = structure(3, class = "difftime"), "complex" = 3 + 0i, "list" = list(3)
  )
  for (label in names(refused)) {
    expect_identical(outcome(decompress_rows("DA", 2, refused[[label]])), row_invalid(bad_p_message), info = label)
  }
  # A whole double and an integer with names are column counts.
  expect_identical(decompress_rows("DA", 2, 3), decompress_rows("DA", 2, c(p = 3L)))
})
