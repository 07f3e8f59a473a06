# combine_patterns(): tables counted in parts against one count of all the
# rows, the order of ties, what a table may be and how it comes back, and
# every refusal.

# A table with its ties in the order of their codes, since ties are ordered
# by first appearance, which differs between the parts and the whole.
ties_by_code <- function(table) {
  key <- if (is.list(table$code)) vapply(table$code, function(b) paste(as.character(b), collapse = ""), "") else table$code
  table <- table[order(-table$count, key, method = "radix"), , drop = FALSE]
  row.names(table) <- NULL
  table
}

# The rows of `x` cut into parts at `cuts` (a part may be empty).
parts_of <- function(x, cuts) {
  ends <- c(cuts, nrow(x))
  starts <- c(0L, cuts) + 1L
  Map(function(from, to) x[seq_len(to - from + 1L) + from - 1L, , drop = FALSE], starts, ends)
}

test_that("tables counted in parts combine into the one-call count, for both code types", {
  local_saved_seed()
  set.seed(2901)
  matrices <- list(
    "airquality" = is.na(airquality),
    "many patterns" = repeated_rows("logical", 400L, 9L, 120L),
    "wide codes" = repeated_rows("odd", 300L, 23L, 40L),
    "no columns" = matrix(TRUE, 12, 0)
  )
  mismatches <- mismatch_list()
  for (name in names(matrices)) {
    x <- matrices[[name]]
    n <- nrow(x)
    splits <- list(
      "2 parts" = n %/% 2L,
      "7 parts" = sort(sample(n - 1L, 6L)),
      "uneven" = 1L,
      "empty parts" = c(0L, 0L, 5L, 5L, n)
    )
    for (split in names(splits)) {
      parts <- parts_of(x, splits[[split]])
      for (type in c("character", "raw")) {
        k <- if (type == "raw") 8L else 3L
        tables <- lapply(parts, row_patterns, k = k, type = type)
        want <- row_patterns(x, k, type = type)
        label <- paste(name, split, type, sep = ", ")
        mismatches$check(identical(ties_by_code(combine_patterns(tables)), ties_by_code(want)), label)
        mismatches$check(identical(do.call(combine_patterns, tables), combine_patterns(tables)), paste(label, "(arguments)"))
      }
    }
  }
  expect_no_mismatches(mismatches)
})

test_that("a table written to SQLite, read back in chunks, combines into the one-call count", {
  skip_if_not_installed("DBI")
  skip_if_not_installed("RSQLite")
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con))
  x <- is.na(airquality)
  for (type in c("character", "raw")) {
    want <- row_patterns(x, 5, type = type)
    # SQLite keeps logical cells as 0/1 integers and raw codes as BLOBs.
    DBI::dbWriteTable(con, "patterns", want, overwrite = TRUE)
    result <- DBI::dbSendQuery(con, "SELECT * FROM patterns")
    chunks <- list()
    while (!DBI::dbHasCompleted(result)) chunks[[length(chunks) + 1L]] <- DBI::dbFetch(result, n = 2)
    DBI::dbClearResult(result)
    expect_true(is.integer(chunks[[1]]$Ozone), info = type)
    expect_identical(combine_patterns(chunks), want, info = type)
    whole <- DBI::dbGetQuery(con, "SELECT * FROM patterns")
    expect_identical(combine_patterns(whole), want, info = type)
  }
})

test_that("ties come in the order patterns first appear in the tables, taken in the order given", {
  table <- function(count, code, a, b) data.frame(count = count, code = code, a = a, b = b)
  one <- table(c(3L, 1L), c("B", "C"), c(FALSE, TRUE), c(TRUE, FALSE))
  two <- table(c(2L, 1L), c("D", "C"), c(TRUE, TRUE), c(TRUE, FALSE))
  # B 3, C 2, D 2: C first appears in table 1, D in table 2.
  expect_identical(combine_patterns(one, two), table(c(3L, 2L, 2L), c("B", "C", "D"), c(FALSE, TRUE, TRUE), c(TRUE, FALSE, TRUE)))
  expect_identical(combine_patterns(two, one), table(c(3L, 2L, 2L), c("B", "D", "C"), c(FALSE, TRUE, TRUE), c(TRUE, TRUE, FALSE)))
  # Within one table too: rows given out of order come back most frequent
  # first, ties as they stand.
  expect_identical(combine_patterns(two[c(2, 1), ]), table(c(2L, 1L), c("D", "C"), c(TRUE, TRUE), c(TRUE, FALSE)))
  # A pattern on two rows of one table is summed like one in two tables.
  expect_identical(combine_patterns(rbind(two[2, ], one)), table(c(3L, 2L), c("B", "C"), c(FALSE, TRUE), c(TRUE, FALSE)))
})

test_that("what a table may be comes back normalised, as row_patterns() gives a table", {
  want <- row_patterns(is.na(airquality), 5)
  raw <- row_patterns(is.na(airquality), 5, type = "raw")
  numeric_cells <- want
  numeric_cells[-(1:2)] <- lapply(want[-(1:2)], as.double)
  numeric_cells$count <- as.double(want$count)
  blob_codes <- raw
  blob_codes$code <- structure(raw$code, class = c("blob", "vctrs_list_of", "vctrs_vctr", "list"), ptype = raw())
  integer_cells <- want
  integer_cells$Ozone <- as.integer(want$Ozone)
  named <- raw
  named$code <- stats::setNames(raw$code, paste0("p", seq_along(raw$code)))
  cases <- list(
    "a subset made with [" = list(given = want[c(3, 1, 4), ], want = want[c(1, 3, 4), ]),
    "double counts, 0/1 double cells" = list(given = numeric_cells, want = want),
    "integer 0/1 cells" = list(given = integer_cells, want = want),
    "a blob column" = list(given = blob_codes, want = raw),
    "a named list of codes" = list(given = named, want = raw),
    "a tibble-like class" = list(given = structure(want, class = c("tbl_df", "tbl", "data.frame")), want = want),
    "no rows" = list(given = want[0, ], want = want[0, ])
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expected <- case$want
    row.names(expected) <- NULL
    expect_identical(combine_patterns(case$given), expected, info = label)
  }
  # A count past the integer range is kept, as a double.
  big <- data.frame(count = c(.Machine$integer.max, 5), code = c("A", "B"), a = c(FALSE, TRUE))
  got <- combine_patterns(big, big[1, ])
  expect_identical(got$count, c(2 * .Machine$integer.max, 5))
  expect_identical(combine_patterns(big)$count, c(.Machine$integer.max, 5L))
})

test_that("each table that breaks a rule is refused, with the table, column or row at fault named", {
  good <- data.frame(count = c(2L, 1L), code = c("B", "A"), a = c(TRUE, FALSE))
  raw <- good
  raw$code <- list(as.raw(0x42), as.raw(0x41))
  na_code <- good
  na_code$code[2] <- NA
  null_code <- raw
  null_code$code[2] <- list(NULL)
  cases <- list(
    "no tables" = list(args = list(), want = no_tables_message),
    "an empty list" = list(args = list(list()), want = no_tables_message),
    "a matrix" = list(args = list(good, as.matrix(good)), want = not_table_message("table 2")),
    "columns in another order" = list(args = list(good[c(2, 1, 3)]), want = table_columns_message("table 1")),
    "one column" = list(args = list(good["count"]), want = table_columns_message("table 1")),
    "a negative count" = list(args = list(good, within(good, count <- c(1L, -1L))), want = table_count_message("table 2")),
    "a fractional count" = list(args = list(within(good, count <- c(1.5, 1))), want = table_count_message("table 1")),
    "an NA count" = list(args = list(within(good, count <- c(1L, NA))), want = table_count_message("table 1")),
    "a character count" = list(args = list(within(good, count <- c("1", "2"))), want = table_count_message("table 1")),
    "a factor code" = list(args = list(within(good, code <- factor(code))), want = table_code_type_message("table 1")),
    "an NA code" = list(args = list(good, na_code), want = table_no_code_message("table 2", 2L)),
    "a NULL code" = list(args = list(null_code), want = table_no_code_message("table 1", 2L)),
    "a cell of 2" = list(args = list(within(good, a <- c(1, 2))), want = table_cells_message("a", "table 1")),
    "an NA cell" = list(args = list(within(good, a <- c(NA, TRUE))), want = table_cells_message("a", "table 1")),
    "a character cell" = list(args = list(within(good, a <- c("1", "0"))), want = table_cells_message("a", "table 1")),
    "other columns" = list(
      args = list(good, within(good, b <- a), good),
      want = other_columns_message("Table 2", "a, b", "table 1", "a")
    ),
    "columns renamed" = list(
      args = list(good, stats::setNames(good, c("count", "code", "z"))),
      want = other_columns_message("Table 2", "z", "table 1", "a")
    ),
    "no pattern columns" = list(
      args = list(good[1:2], good),
      want = other_columns_message("Table 2", "a", "table 1", "none")
    ),
    "raw after character" = list(args = list(good, raw), want = mixed_codes_message("Table 2", "raw", "table 1", "character")),
    "character after raw" = list(args = list(raw, raw[0, ], good), want = mixed_codes_message("Table 3", "character", "table 1", "raw")),
    "a code with other cells" = list(
      args = list(good, data.frame(count = 1L, code = "B", a = FALSE)),
      want = code_clash_message("Row 1 of table 2", "row 1 of table 1")
    ),
    "cells with another code" = list(
      args = list(good, data.frame(count = 1L, code = c("C", "AB"), a = c(TRUE, FALSE))),
      want = cells_clash_message("Row 1 of table 2", "row 1 of table 1")
    ),
    "tables of different k" = list(
      args = list(row_patterns(is.na(airquality), 5), row_patterns(is.na(airquality), 2)),
      want = cells_clash_message("Row 1 of table 2", "row 1 of table 1")
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(outcome(do.call(combine_patterns, case$args)), r_error(case$want), info = label)
  }
})
