# The expectation the case loops share must fail, and say where.

test_that("expect_no_mismatches() names every check that did not hold, and fails on none checked", {
  mismatches <- mismatch_list()
  for (k in 1:4) mismatches$check(k %% 2 == 1, sprintf("k = %d", k))
  expect_identical(mismatches$labels(), c("k = 2", "k = 4"))
  expect_failure(expect_no_mismatches(mismatches), "2 of 4 checks did not hold:\nk = 2\nk = 4")
  expect_failure(expect_no_mismatches(mismatch_list()), "nothing was checked")
  holding <- mismatch_list()
  holding$check(TRUE, "k = 1")
  expect_success(expect_no_mismatches(holding))
  expect_error(holding$check(NA, "k = 2"))
})

test_that("compare() shows the first mismatch: where, the input's cells there, expected and got", {
  x <- c(TRUE, FALSE, NA, TRUE, TRUE, TRUE)
  cases <- list(
    "a code's byte" = list(
      got = "BAE", want = "BAD", input = list(n = 6, k = 2), cells = chunk_cells(x, 2),
      shown = c(
        "first mismatch, a code's byte:", "  at: code 1, byte 3",
        "  input: n = 6, k = 2; chunk 3, elements 5 to 6: TRUE TRUE",
        "  expected: 0x44 (3 bytes in all, from byte 3)", "  got:      0x45 (3 bytes in all, from byte 3)"
      )
    ),
    "a row's code, raw" = list(
      got = matrix(as.raw(c(0x41, 0x42, 0x43, 0x45)), 2), want = matrix(as.raw(c(0x41, 0x42, 0x43, 0x44)), 2),
      input = list(k = 1), cells = row_chunk_cells(matrix(c(TRUE, FALSE, NA, TRUE), 2), 1),
      shown = c(
        "first mismatch, a row's code, raw:", "  at: code 2, byte 2",
        "  input: k = 1; row 2, chunk 2, elements 2 to 2: TRUE",
        "  expected: 0x44 (2 bytes in all, from byte 2)", "  got:      0x45 (2 bytes in all, from byte 2)"
      )
    ),
    "a column of a table" = list(
      got = data.frame(count = c(2L, 1L)), want = data.frame(count = c(2L, 2L)), input = list(), cells = NULL,
      shown = c(
        "first mismatch, a column of a table:", "  at: $count, element 2",
        "  expected: 2 (2 in all, from 2)", "  got:      1 (2 in all, from 2)"
      )
    ),
    "two errors" = list(
      got = list(class = c("std::range_error", "C++Error", "error", "condition"), message = "Chunk 2 is bad."),
      want = list(class = c("std::range_error", "C++Error", "error", "condition"), message = "Chunk 3 is bad."),
      input = list(n = 6, k = 2), cells = chunk_cells(x, 2),
      shown = c(
        "first mismatch, two errors:", "  at: the condition's message", "  input: n = 6, k = 2",
        "  expected: \"Chunk 3 is bad.\"", "  got:      \"Chunk 2 is bad.\""
      )
    ),
    "an error for a code" = list(
      got = list(class = "error", message = "no"), want = "B", input = list(k = 1), cells = NULL,
      shown = c(
        "first mismatch, an error for a code:", "  at: a value of another kind", "  input: k = 1",
        "  expected: B (1 in all, from 1)", "  got:      List of 2 $ class : chr \"error\" $ message: chr \"no\""
      )
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    mismatches <- mismatch_list()
    mismatches$compare(case$want, case$want, "same")
    mismatches$compare(case$got, case$want, label, case$input, case$cells)
    mismatches$compare(case$got, case$want, "later")
    expect_identical(mismatches$labels(), c(label, "later"), info = label)
    expect_identical(strsplit(mismatches$first(), "\n")[[1]], case$shown, info = label)
    expect_failure(
      expect_no_mismatches(mismatches),
      paste0("2 of 3 checks did not hold:\n", label, "\nlater\n", mismatches$first()),
      fixed = TRUE
    )
  }
})
