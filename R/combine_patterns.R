#' Combine pattern tables counted in parts
#'
#' Gives the pattern table of all the rows that several pattern tables
#' counted: each pattern once, its count the sum of its counts. Rows counted
#' in parts (chunks read from a file or a database, the workers of a cluster,
#' sites that share only their counts) give, combined, the patterns and
#' counts of one [row_patterns()] call over all of them.
#'
#' A pattern table is a data frame whose first two columns are `count` and
#' `code`, followed by the pattern's columns: what [row_patterns()] returns,
#' a subset of one made with `[`, or one read back from a database or a
#' file. `count` is integer or double, whole and at least 0; `code` is
#' character, or a list of raw vectors (a `blob` column from a database
#' included); the pattern's columns are logical, or integer or double holding
#' only 0 and 1 (SQLite gives logical columns back so). No cell or code may be
#' `NA`.
#'
#' The tables must agree: the same pattern columns, by name and in order;
#' codes of one type, all strings or all raw; and a code always with the
#' same cells, the same cells always with the same code. Tables counted with
#' different `k` break the last rule, and are refused, as is anything else
#' that breaks one of these rules, with an error naming the table, column or
#' row at fault.
#'
#' @param ... Pattern tables, or a single list of them (a list that is not
#'   a data frame).
#' @return A data frame of the same columns with one row per distinct
#'   pattern, the most frequent first, ties in the order in which the
#'   patterns first appear in the tables, taken in the order given (which
#'   can differ from the order of ties in one [row_patterns()] call over all
#'   the rows). It is normalised as [row_patterns()] gives a table: `count`
#'   integer (double when a sum passes `.Machine$integer.max`), `code`
#'   character or a plain list of raw vectors, logical pattern columns,
#'   automatic row names, a plain data frame. A single table comes back so
#'   normalised.
#' @seealso [row_patterns()] for the table of one matrix; [plot_patterns()]
#'   draws a table.
#' @examples
#' df <- data.frame(
#'   age = c(31, NA, 45, NA, 27, 52, NA, 38),
#'   income = c(NA, NA, 3200, 4100, NA, 2800, 3900, NA),
#'   city = c("Oslo", "Lima", NA, "Pune", "Kobe", "Accra", "Nuuk", NA)
#' )
#' # Counted in two parts, then combined: the count of all the rows.
#' first <- na_patterns(df[1:5, ])
#' second <- na_patterns(df[6:8, ])
#' combine_patterns(first, second)
#' na_patterns(df)
#'
#' # A list of tables, as lapply() or a cluster gives them.
#' parts <- split(df, rep(1:3, length.out = nrow(df)))
#' combine_patterns(lapply(parts, function(part) na_patterns(part, type = "raw")))
#' @export
combine_patterns <- function(...) {
  tables <- list(...)
  if (length(tables) == 1L && is.list(tables[[1L]]) && !inherits(tables[[1L]], "data.frame")) {
    tables <- tables[[1L]]
  }
  if (length(tables) == 0L) {
    stop("No pattern tables to combine: give at least one.", call. = FALSE)
  }
  combine_tables(tables, sprintf("table %d", seq_along(tables)))
}

# The checks and the combining that combine_patterns() and plot_patterns()
# share: `tables` a list of pattern tables, `labels` what the messages call
# each. Every table is checked before any is combined, so that the first
# table at fault is the one named.
combine_tables <- function(tables, labels) {
  tables <- Map(pattern_table, tables, labels)
  columns <- names(tables[[1L]])[-(1:2)]
  raw <- is.list(tables[[1L]]$code)
  for (i in seq_along(tables)[-1L]) {
    these <- names(tables[[i]])[-(1:2)]
    if (!identical(these, columns)) {
      stop(sprintf(
        "%s has the pattern columns %s, %s has %s: tables must have the same columns in the same order.",
        upper_first(labels[[i]]), column_list(these), labels[[1L]], column_list(columns)
      ), call. = FALSE)
    }
    if (is.list(tables[[i]]$code) != raw) {
      stop(sprintf(
        "%s has %s codes, %s %s codes: tables must have codes of one type.",
        upper_first(labels[[i]]), code_type(!raw), labels[[1L]], code_type(raw)
      ), call. = FALSE)
    }
  }

  count <- unlist(lapply(tables, function(table) as.double(table$count)), use.names = FALSE)
  code <- unlist(lapply(tables, function(table) table$code), recursive = FALSE, use.names = FALSE)
  if (is.null(code)) code <- if (raw) list() else character()
  cells <- lapply(seq_along(columns), function(j) {
    unlist(lapply(tables, function(table) table[[j + 2L]]), use.names = FALSE)
  })
  where <- sprintf(
    "row %d of %s",
    unlist(lapply(tables, function(table) seq_len(nrow(table))), use.names = FALSE),
    rep(labels, vapply(tables, nrow, 0L))
  )

  # A code is compared as the hexadecimal of its bytes, a pattern as its
  # cells written as 0 and 1; each must name the other one to one.
  code_key <- if (raw) vapply(code, function(bytes) paste(as.character(bytes), collapse = ""), "") else code
  cell_key <- if (length(cells)) do.call(paste0, lapply(cells, as.integer)) else rep("", length(count))
  rules <- list(
    list(key = code_key, other = cell_key, clash = "the code of %s but other cells"),
    list(key = cell_key, other = code_key, clash = "the cells of %s but another code")
  )
  for (rule in rules) {
    first <- match(rule$key, rule$key)
    clash <- which(rule$other != rule$other[first])
    if (length(clash)) {
      at <- clash[[1L]]
      stop(sprintf(
        "%s has %s: tables counted with different k cannot be combined.",
        upper_first(where[[at]]), sprintf(rule$clash, where[[first[[at]]]])
      ), call. = FALSE)
    }
  }
  firsts <- which(!duplicated(code_key))
  group <- match(code_key, code_key[firsts])
  sums <- vapply(split(count, factor(group, seq_along(firsts))), sum, 0, USE.NAMES = FALSE)
  most <- order(-sums, seq_along(firsts))
  ord <- firsts[most]
  sums <- sums[most]
  if (all(sums <= .Machine$integer.max)) sums <- as.integer(sums)
  out <- c(list(count = sums, code = code[ord]), lapply(cells, function(column) column[ord]))
  names(out) <- c("count", "code", columns)
  structure(out, class = "data.frame", row.names = .set_row_names(length(ord)))
}

# One table checked and normalised: `count` double, `code` character or a
# plain list of raw vectors, logical cells, nothing else kept.
pattern_table <- function(x, label) {
  if (!is.list(x) || !inherits(x, "data.frame")) {
    stop(sprintf("Not a pattern table: %s must be a data frame of counts, codes and cells.", label), call. = FALSE)
  }
  if (length(x) < 2L || !identical(names(x)[1:2], c("count", "code"))) {
    stop(sprintf("Not a pattern table: %s must have the columns count and code first, then the pattern's.", label),
      call. = FALSE
    )
  }
  count <- x[[1L]]
  if (!(is.integer(count) || is.double(count)) || !is.null(dim(count)) ||
    !all(is.finite(count) & count >= 0 & count == trunc(count))) {
    stop(sprintf("Column count of %s must hold whole numbers of at least 0, with no NA.", label), call. = FALSE)
  }
  code <- x[[2L]]
  if (is.character(code) && is.null(dim(code))) {
    bad <- which(is.na(code))
    code <- as.vector(code)
  } else if (is.list(code) && is.null(dim(code))) {
    bad <- which(!vapply(code, is.raw, NA, USE.NAMES = FALSE))
    code <- lapply(unclass(code), as.vector)
    names(code) <- NULL
  } else {
    stop(sprintf("Column code of %s must be character or a list of raw vectors.", label), call. = FALSE)
  }
  if (length(bad)) {
    stop(sprintf("Column code of %s has no code in row %d: NA, or not a raw vector.", label, bad[[1L]]),
      call. = FALSE
    )
  }
  cells <- lapply(seq_along(x)[-(1:2)], function(j) {
    column <- x[[j]]
    if (is.logical(column) && is.null(dim(column)) && !anyNA(column)) {
      return(as.vector(column))
    }
    if ((is.integer(column) || is.double(column)) && is.null(dim(column)) && all(column %in% c(0, 1))) {
      return(as.vector(column) == 1)
    }
    stop(sprintf(
      "Column %s of %s must be logical, or integer or double of 0 and 1, with no NA.",
      names(x)[[j]], label
    ), call. = FALSE)
  })
  out <- c(list(count = as.vector(count), code = code), cells)
  names(out) <- names(x)
  structure(out, class = "data.frame", row.names = .set_row_names(length(count)))
}

column_list <- function(columns) {
  if (length(columns)) paste(columns, collapse = ", ") else "none"
}

code_type <- function(raw) if (raw) "raw" else "character"

upper_first <- function(text) paste0(toupper(substring(text, 1L, 1L)), substring(text, 2L))
