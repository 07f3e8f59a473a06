# plot_patterns(): the numbers it draws, worked out by hand, what it
# returns, its refusals, and image snapshots of a few tables (vdiffr).

# Four patterns of 11 rows over columns a, b, c, most frequent first.
small_table <- data.frame(
  count = c(5L, 3L, 2L, 1L), code = c("A", "G", "B", "H"),
  a = c(FALSE, TRUE, FALSE, TRUE), b = c(FALSE, TRUE, FALSE, TRUE), c = c(FALSE, FALSE, TRUE, TRUE)
)

test_that("the numbers drawn are the counts, shares, missing cells, the rest and each column's missing rows", {
  got <- pattern_numbers(small_table, top = 2, sort_columns = TRUE)
  expect_identical(got, list(
    count = c(5L, 3L),
    share = c(5, 3) / 11,
    missing_cells = c(0L, 2L),
    rest = c(patterns = 2L, rows = 3L),
    # a and b miss 3 + 1 rows, c 2 + 1: the rest counts too. Ties keep
    # the table's order.
    column_missing = c(a = 4L, b = 4L, c = 3L),
    column_order = c(1L, 2L, 3L)
  ))
  unsorted <- small_table[c("count", "code", "c", "a", "b")]
  expect_identical(pattern_numbers(unsorted, 2, TRUE)$column_order, c(2L, 3L, 1L))
  expect_identical(pattern_numbers(unsorted, 2, FALSE)$column_missing, c(c = 3L, a = 4L, b = 4L))
  whole <- pattern_numbers(small_table, top = 10, sort_columns = TRUE)
  expect_identical(whole$rest, c(patterns = 0L, rows = 0L))
  expect_identical(whole$missing_cells, c(0L, 2L, 1L, 3L))
  empty <- pattern_numbers(small_table[0, ], 20, TRUE)
  expect_identical(empty[c("count", "share", "missing_cells")], list(count = integer(), share = numeric(), missing_cells = integer()))
  expect_identical(empty$column_missing, c(a = 0L, b = 0L, c = 0L))
  expect_identical(pattern_numbers(small_table[1:2], 20, TRUE)$missing_cells, c(0L, 0L, 0L, 0L))
})

test_that("plot_patterns() returns the numbers invisibly, from the table as combine_patterns() makes it", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # Rows out of order and 0/1 cells, as a subset or a database gives them.
  given <- small_table[c(3, 1, 4, 2), ]
  given$a <- as.integer(given$a)
  expect_invisible(plot_patterns(given, top = 2))
  expect_identical(plot_patterns(given, top = 2), pattern_numbers(small_table, 2, TRUE))
  expect_identical(plot_patterns(given, sort_columns = FALSE, main = "t"), pattern_numbers(small_table, 20, FALSE))
})

test_that("arguments plot_patterns() cannot draw are refused", {
  cases <- list(
    "not a table" = list(args = list(as.matrix(small_table)), want = not_table_message("patterns")),
    "a table that breaks a rule" = list(args = list(small_table[-1]), want = table_columns_message("patterns")),
    "top 0" = list(args = list(small_table, top = 0), want = plot_top_message),
    "top 1.5" = list(args = list(small_table, top = 1.5), want = plot_top_message),
    "top NA" = list(args = list(small_table, top = NA_integer_), want = plot_top_message),
    "top two values" = list(args = list(small_table, top = 1:2), want = plot_top_message),
    "top a string" = list(args = list(small_table, top = "5"), want = plot_top_message),
    "sort_columns NA" = list(args = list(small_table, sort_columns = NA), want = plot_sort_message),
    "sort_columns a string" = list(args = list(small_table, sort_columns = "yes"), want = plot_sort_message),
    "main a number" = list(args = list(small_table, main = 1), want = plot_main_message),
    "main two strings" = list(args = list(small_table, main = c("a", "b")), want = plot_main_message)
  )
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(outcome(do.call(plot_patterns, case$args)), r_error(case$want), info = label)
  }
})

test_that("the pictures of few and many patterns, top's cut, long names and no rows stay as drawn", {
  # Named as vdiffr names their files. They are announced before the skip,
  # so that a run without vdiffr keeps them rather than deleting them as
  # unused.
  pictures <- c("airquality", "forty-patterns", "forty-patterns-top-5-unsorted", "long-names", "no-rows", "no-columns")
  for (name in pictures) announce_snapshot_file(name = paste0(name, ".svg"))
  skip_if_not_installed("vdiffr")
  local_saved_seed()
  set.seed(2902)
  forty <- matrix(runif(40 * 9) < 0.3, 40, dimnames = list(NULL, paste0("v", 1:9)))
  many <- row_patterns(forty[sample(40, 3000, replace = TRUE, prob = (1:40)^-1), ], 5)
  long <- is.na(airquality)
  colnames(long) <- c("ozone_in_parts_per_billion", "solar_radiation_in_langleys", "wind", "temp", "month", "day")
  drawings <- list(
    function() plot_patterns(row_patterns(is.na(airquality), 5)),
    function() plot_patterns(many),
    function() plot_patterns(many, top = 5, sort_columns = FALSE),
    function() plot_patterns(row_patterns(long, 5, type = "raw"), main = "Long names"),
    function() plot_patterns(many[0, ]),
    function() plot_patterns(row_patterns(matrix(TRUE, 30, 0), 5))
  )
  for (i in seq_along(pictures)) vdiffr::expect_doppelganger(pictures[[i]], drawings[[i]])
})
