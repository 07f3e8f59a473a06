# Many generated cases checked as one expectation: each check() that does not
# hold records its label, and expect_no_mismatches() then fails listing every
# label recorded, where an expectation per case would repeat one fault
# hundreds of times. It fails too when nothing was checked, so a loop that
# ran over no case cannot pass. A test makes the list with mismatch_list(),
# calls its check(holds, label) for each case (holds: TRUE or FALSE), then
# expect_no_mismatches() on it.
#
# compare(got, want, label, input, cells) is check(identical(got, want),
# label) that also keeps the first mismatch whole, for the failure to show:
# where the values first differ (a code's element and byte, a cell's row and
# column, a column of a data frame), the input (`input`, a named list of
# scalars such as n and k, and what `cells(at)` says of the input's cells at
# that place; chunk_cells() and row_chunk_cells() below for codes of a
# vector and of a matrix's rows), and what was expected and what came there.
mismatch_list <- function() {
  labels <- character()
  checked <- 0L
  first <- NULL
  check <- function(holds, label) {
    stopifnot(is.logical(holds), length(holds) == 1L, !is.na(holds))
    checked <<- checked + 1L
    if (!holds) labels <<- c(labels, label)
    invisible(holds)
  }
  list(
    check = check,
    compare = function(got, want, label, input = list(), cells = NULL) {
      holds <- identical(got, want)
      if (!holds && is.null(first)) first <<- describe_mismatch(got, want, label, input, cells)
      check(holds, label)
    },
    checked = function() checked,
    labels = function() labels,
    first = function() first
  )
}

expect_no_mismatches <- function(mismatches, info = NULL) {
  labels <- mismatches$labels()
  checked <- mismatches$checked()
  message <- if (checked == 0L) {
    "nothing was checked"
  } else {
    sprintf("%d of %d checks did not hold:\n%s", length(labels), checked, paste(labels, collapse = "\n"))
  }
  if (length(labels) && !is.null(mismatches$first())) message <- paste0(message, "\n", mismatches$first())
  testthat::expect(checked > 0L && length(labels) == 0L, message, info = info)
  invisible(labels)
}

describe_mismatch <- function(got, want, label, input, cells) {
  d <- first_difference(got, want)
  shown <- if (length(input)) paste(names(input), vapply(input, format, ""), sep = " = ", collapse = ", ")
  if (!is.null(cells) && length(d$at)) shown <- c(shown, cells(d$at))
  paste0(
    "first mismatch, ", label, ":\n",
    "  at: ", d$where, "\n",
    if (length(shown)) paste0("  input: ", paste(shown, collapse = "; "), "\n"),
    "  expected: ", d$want, "\n",
    "  got:      ", d$got
  )
}

# Where two values first differ: `where` in words, `at` the place as numbers
# (element, byte; row, column), and a few items of each value from there.
first_difference <- function(got, want, where = character(), at = list()) {
  whole <- function(why) {
    list(
      where = paste(c(where, why), collapse = ", "), at = at,
      want = short(want), got = short(got)
    )
  }
  if (!identical(typeof(got), typeof(want)) || !identical(class(got), class(want))) {
    return(whole("a value of another kind"))
  }
  # Two conditions, as outcome() gives them: their texts in full.
  if (is.list(got) && identical(names(got), c("class", "message")) && identical(names(want), names(got))) {
    field <- if (identical(got$class, want$class)) "message" else "class"
    text <- function(x) encodeString(paste(x[[field]], collapse = ", "), quote = "\"")
    return(list(
      where = paste(c(where, paste("the condition's", field)), collapse = ", "), at = at,
      want = text(want), got = text(got)
    ))
  }
  if (is.list(got)) {
    if (!identical(names(got), names(want)) || length(got) != length(want)) return(whole("other names or length"))
    for (i in seq_along(got)) {
      if (!identical(got[[i]], want[[i]])) {
        name <- if (is.null(names(got))) sprintf("element %d", i) else sprintf("$%s", names(got)[[i]])
        return(first_difference(got[[i]], want[[i]], c(where, name), at))
      }
    }
    return(whole("attributes"))
  }
  if (!is.atomic(got) || !identical(dim(got), dim(want)) || length(got) != length(want)) {
    return(whole("another shape"))
  }
  differs <- which(is.na(got) != is.na(want) | (!is.na(got) & !is.na(want) & got != want))
  if (!length(differs)) return(whole("attributes"))
  i <- differs[[1]]
  if (length(dim(got)) == 2L) {
    row <- (i - 1L) %% nrow(got) + 1L
    column <- (i - 1L) %/% nrow(got) + 1L
    # A raw matrix holds one code per row; any other, one cell per element.
    if (is.raw(got)) {
      return(list(
        where = paste(c(where, sprintf("code %d, byte %d", row, column)), collapse = ", "),
        at = c(at, list(element = row, byte = column)),
        want = bytes(want[row, ], column), got = bytes(got[row, ], column)
      ))
    }
    return(list(
      where = paste(c(where, sprintf("row %d, column %d", row, column)), collapse = ", "),
      at = c(at, list(row = row, column = column)),
      want = short(want[row, ], column), got = short(got[row, ], column)
    ))
  }
  if (is.raw(got)) {
    return(list(
      where = paste(c(where, sprintf("byte %d", i)), collapse = ", "),
      at = c(at, list(byte = i)), want = bytes(want, i), got = bytes(got, i)
    ))
  }
  if (is.character(got) && !is.na(got[[i]]) && !is.na(want[[i]])) {
    g <- charToRaw(got[[i]])
    w <- charToRaw(want[[i]])
    n <- min(length(g), length(w))
    byte <- if (n > 0L && any(g[seq_len(n)] != w[seq_len(n)])) which(g[seq_len(n)] != w[seq_len(n)])[[1]] else n + 1L
    return(list(
      where = paste(c(where, sprintf("code %d, byte %d", i, byte)), collapse = ", "),
      at = c(at, list(element = i, byte = byte)), want = bytes(w, byte), got = bytes(g, byte)
    ))
  }
  list(
    where = paste(c(where, sprintf("element %d", i)), collapse = ", "),
    at = c(at, list(element = i)), want = short(want, i), got = short(got, i)
  )
}

# Up to eight items from `from` on, and how many there are in all.
short <- function(x, from = 1L) {
  if (!is.atomic(x) || is.null(x)) {
    text <- gsub(" +", " ", paste(utils::capture.output(utils::str(x, give.attr = FALSE)), collapse = " "))
    return(if (nchar(text) > 120L) paste0(substr(text, 1L, 117L), "...") else text)
  }
  shown <- x[seq.int(from, length.out = min(8L, max(0L, length(x) - from + 1L)))]
  sprintf("%s (%d in all, from %d)", paste(format(shown), collapse = " "), length(x), from)
}
bytes <- function(x, from) {
  shown <- x[seq.int(from, length.out = min(8L, max(0L, length(x) - from + 1L)))]
  sprintf(
    "%s (%d byte%s in all, from byte %d)", paste(sprintf("0x%02X", as.integer(shown)), collapse = " "),
    length(x), if (length(x) == 1L) "" else "s", from
  )
}

# What cells(at) says for codes of a vector x in chunks of k: byte j of a code
# is chunk j, elements (j - 1) k + 1 to j k. Of a matrix's rows: byte j of
# row i's code is that row's chunk j.
chunk_cells <- function(x, k) {
  function(at) {
    if (is.null(at$byte)) return(NULL)
    from <- (at$byte - 1) * k + 1
    to <- min(at$byte * k, length(x))
    if (from > length(x)) return(sprintf("chunk %d is past the last element", at$byte))
    # Beyond eight, only the chunk's last eight elements reach its byte.
    shown <- max(from, to - 7)
    sprintf(
      "chunk %d, elements %.0f to %.0f%s: %s", at$byte, from, to,
      if (shown > from) sprintf(" (its last eight, from %.0f)", shown) else "",
      paste(format(x[shown:to]), collapse = " ")
    )
  }
}
row_chunk_cells <- function(x, k) {
  function(at) {
    if (is.null(at$element) || is.null(at$byte)) return(NULL)
    paste0("row ", at$element, ", ", chunk_cells(x[at$element, ], k)(at))
  }
}
