#' Draw a pattern table
#'
#' Draws a pattern table as a grid, one row per pattern and one column per
#' data column, the view that users of `mice::md.pattern()` know: which
#' columns each pattern misses, how many rows have it, how many rows miss
#' each column. It scales with the number of patterns, not of rows, so it
#' suits large data counted with [row_patterns()] or [combine_patterns()].
#'
#' The most frequent pattern is at the top; below the first `top` patterns
#' the rest are drawn as one grey row, labelled with how many patterns and
#' rows it holds. The columns are ordered by how many rows miss them, most
#' missed first (ties in the table's order), or kept in the table's order
#' with `sort_columns = FALSE`. A cell is `"#D55E00"` (orange) where the
#' pattern has `TRUE` (a missing value, for a table of `is.na()`) and
#' `"#DCE9F5"` (pale blue) where it has `FALSE`, colours that readers with
#' any common colour-vision deficiency, and greyscale prints, tell apart.
#' On the left of each row are its count of rows and their share of all
#' rows; on the right its number of `TRUE` cells; above each column its
#' count of rows with `TRUE` there, over all the patterns (the grey row's
#' included). Column names stand below the grid, rotated when they do not fit
#' across, and every text shrinks to fit its cell. A table with no rows draws
#' an empty frame; one with no pattern columns draws the counts alone.
#'
#' `patterns` is any pattern table [combine_patterns()] takes, checked and
#' combined as it checks one: the same table drawn from a subset made with
#' `[` or read back from a database.
#'
#' @param patterns A pattern table: the data frame [row_patterns()] returns,
#'   or any table [combine_patterns()] accepts.
#' @param top How many patterns to draw on rows of their own: a whole number
#'   of at least 1.
#' @param sort_columns `TRUE` to order the columns by how many rows miss
#'   them, `FALSE` to keep the table's order.
#' @param main The title; `NULL` (the default) says how many rows and
#'   patterns the table holds.
#' @return Invisibly, the numbers drawn, as a list:
#'   * `count`: the rows of each pattern drawn on a row of its own;
#'   * `share`: those counts as shares of all the rows;
#'   * `missing_cells`: each such pattern's number of `TRUE` cells;
#'   * `rest`: the number of patterns and of rows in the grey row (both 0
#'     when there is none);
#'   * `column_missing`: the rows with `TRUE` in each column, named by the
#'     columns, in the order drawn;
#'   * `column_order`: the position in the table's pattern columns of each
#'     column drawn, from left to right.
#' @seealso [row_patterns()] and [combine_patterns()] make the tables.
#' @examples
#' patterns <- na_patterns(airquality)
#' plot_patterns(patterns)
#'
#' # The numbers drawn, returned invisibly.
#' drawn <- plot_patterns(patterns, top = 3)
#' drawn$column_missing
#' drawn$rest
#' @export
plot_patterns <- function(patterns, top = 20L, sort_columns = TRUE, main = NULL) {
  table <- combine_tables(list(patterns), "patterns")
  if (!is.numeric(top) || length(top) != 1L || is.na(top) || top < 1 || top != trunc(top)) {
    stop("top must be a whole number of at least 1.", call. = FALSE)
  }
  if (!is.logical(sort_columns) || length(sort_columns) != 1L || is.na(sort_columns)) {
    stop("sort_columns must be TRUE or FALSE.", call. = FALSE)
  }
  if (!is.null(main) && !(is.character(main) && length(main) == 1L && !is.na(main))) {
    stop("main must be NULL or a single string.", call. = FALSE)
  }
  numbers <- pattern_numbers(table, top, sort_columns)
  if (is.null(main)) main <- pattern_title(sum(table$count), nrow(table))
  draw_patterns(table, numbers, main)
  invisible(numbers)
}

# Everything plot_patterns() writes beside its cells, from a table that
# combine_tables() has checked and ordered.
pattern_numbers <- function(table, top, sort_columns) {
  total <- sum(table$count)
  cells <- matrix(as.logical(unlist(table[-(1:2)], use.names = FALSE)), nrow(table), length(table) - 2L,
    dimnames = list(NULL, names(table)[-(1:2)])
  )
  shown <- seq_len(min(nrow(table), top))
  rest <- setdiff(seq_len(nrow(table)), shown)
  column_missing <- drop(as.double(table$count) %*% cells)
  if (is.integer(table$count)) storage.mode(column_missing) <- "integer"
  column_order <- if (sort_columns) order(-column_missing) else seq_along(column_missing)
  list(
    count = table$count[shown],
    share = if (total > 0) table$count[shown] / total else numeric(),
    missing_cells = as.integer(rowSums(cells[shown, , drop = FALSE])),
    rest = c(patterns = length(rest), rows = sum(table$count[rest])),
    column_missing = column_missing[column_order],
    column_order = column_order
  )
}

pattern_title <- function(rows, patterns) {
  if (rows == 0) {
    return("No rows, no patterns")
  }
  sprintf(
    "%s %s, %s %s", whole(rows), if (rows == 1) "row" else "rows",
    whole(patterns), if (patterns == 1) "pattern" else "patterns"
  )
}

whole <- function(n) format(n, big.mark = ",", scientific = FALSE, trim = TRUE)

share_label <- function(share) {
  ifelse(share > 0 & share < 0.001, "<0.1%", sprintf("%.1f%%", 100 * share))
}

# The drawing. Margins are sized in inches from the labels they hold, so a
# small device or many columns shrink the text rather than overlap it.
draw_patterns <- function(table, numbers, main) {
  op <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(op))
  graphics::par(xpd = NA, cex = 1)
  device <- graphics::par("din")
  shown <- length(numbers$count)
  has_rest <- numbers$rest[["patterns"]] > 0
  rows <- shown + has_rest
  p <- length(numbers$column_missing)

  if (rows == 0L) {
    graphics::par(mai = c(0.5, 0.5, 1.2, 0.5) * min(1, device[[2]] / 5))
    graphics::plot.new()
    graphics::box()
    graphics::title(main = main)
    return(invisible())
  }

  labels <- list(
    count = c(whole(numbers$count), if (has_rest) whole(numbers$rest[["rows"]])),
    share = c(share_label(numbers$share), if (has_rest) share_label(numbers$rest[["rows"]] / sum(table$count))),
    missing = as.character(numbers$missing_cells),
    columns = names(numbers$column_missing),
    column_missing = whole(numbers$column_missing)
  )
  # The rows' text size sets the side margins and caps the names' size,
  # which set the rows' height and so their text size: found from full
  # size down, the margins then made for the size found.
  row_cex <- pattern_layout(labels, rows, device, 1)$row_cex
  row_cex <- pattern_layout(labels, rows, device, row_cex)$row_cex
  at <- pattern_layout(labels, rows, device, row_cex)
  row_cex <- min(row_cex, at$row_cex)

  graphics::par(mai = c(at$bottom, at$left, at$top, at$right))
  graphics::plot.new()
  width <- max(p, 1)
  graphics::plot.window(xlim = c(0, width), ylim = c(0, rows), xaxs = "i", yaxs = "i")
  x_inch <- width / at$grid_width
  y_inch <- rows / at$grid_height
  gap <- at$gap

  if (p) {
    y <- rows - seq_len(shown)
    cells <- as.matrix(table[seq_len(shown), numbers$column_order + 2L, drop = FALSE])
    graphics::rect(
      xleft = rep(seq_len(p) - 1, each = shown), ybottom = rep(y, p),
      xright = rep(seq_len(p), each = shown), ytop = rep(y + 1, p),
      col = ifelse(cells, "#D55E00", "#DCE9F5"), border = "white", lwd = 1
    )
  }
  if (has_rest) {
    graphics::rect(0, 0, width, 1, col = "grey75", border = "white", lwd = 1)
    rest <- numbers$rest
    rest_label <- sprintf(
      "%s other %s, %s %s",
      whole(rest[["patterns"]]), if (rest[["patterns"]] == 1) "pattern" else "patterns",
      whole(rest[["rows"]]), if (rest[["rows"]] == 1) "row" else "rows"
    )
    rest_cex <- min(row_cex, 0.95 * at$grid_width / graphics::strwidth(rest_label, units = "inches"))
    graphics::text(width / 2, 0.5, rest_label, cex = rest_cex)
  }

  mid <- rows - seq_len(rows) + 0.5
  x_count <- -(2 * gap + at$share_width) * x_inch
  x_share <- -gap * x_inch
  x_missing <- width + gap * x_inch
  graphics::text(x_count, mid, labels$count, adj = c(1, 0.5), cex = row_cex)
  graphics::text(x_share, mid, labels$share, adj = c(1, 0.5), cex = row_cex)
  graphics::text(x_missing, mid[seq_len(shown)], labels$missing, adj = c(0, 0.5), cex = row_cex)

  # Above the grid: each column's count, level with the margins' headers.
  y_above <- rows + 0.5 * at$line * at$counts_line * y_inch + 0.2 * at$line * y_inch
  if (p) {
    graphics::text(seq_len(p) - 0.5, y_above, labels$column_missing, cex = at$counts_cex)
    y_names <- -gap * y_inch
    if (at$upright) {
      graphics::text(seq_len(p) - 0.5, y_names, at$names, srt = 90, adj = c(1, 0.5), cex = at$name_cex)
    } else {
      graphics::text(seq_len(p) - 0.5, y_names, at$names, adj = c(0.5, 1), cex = at$name_cex)
    }
  }
  header_cex <- max(row_cex, 0.6)
  graphics::text(c(x_count, x_share), y_above, c("rows", "share"), adj = c(1, 0.5), cex = header_cex, font = 3)
  graphics::text(x_missing, y_above, "missing", adj = c(0, 0.5), cex = header_cex, font = 3)
  graphics::title(main = main, line = at$counts_line + 0.6)
  invisible()
}

# Margins, sizes and the names as drawn, for the rows' labels drawn at
# `row_cex`, in inches. The text above and below the grid is no larger than
# the rows' (or 0.7 of full size), so that many rows keep room. The names
# stand across when they fit at a size of at least 0.7 of that, else
# upright; upright they take at most a third of the height, shrunk to 0.6
# of full size at most, then cut.
pattern_layout <- function(labels, rows, device, row_cex) {
  inches <- function(text, cex = 1) max(graphics::strwidth(text, units = "inches", cex = cex), 0)
  line <- graphics::par("csi")
  gap <- inches("M", 0.8)
  header_cex <- max(row_cex, 0.6)
  share_width <- max(inches(labels$share, row_cex), inches("share", header_cex))
  left <- 2 * gap + max(inches(labels$count, row_cex), inches("rows", header_cex)) + gap + share_width + gap
  right <- gap + max(inches(labels$missing, row_cex), inches("missing", header_cex)) + 2 * gap
  grid_width <- max(device[[1]] - left - right, 0.1 * device[[1]])
  p <- length(labels$columns)
  column_width <- grid_width / max(p, 1)

  names <- labels$columns
  name_cex <- 1
  upright <- FALSE
  bottom <- line
  counts_cex <- 1
  largest <- max(row_cex, 0.7)
  if (p) {
    name_cex <- min(largest, 0.95 * column_width / inches(names))
    upright <- name_cex < 0.7 * largest
    if (upright) {
      room <- device[[2]] / 3
      name_cex <- min(largest, 0.9 * column_width / line)
      name_cex <- min(name_cex, max(room / inches(names), 0.6))
      names <- fit_text(names, room / name_cex)
      bottom <- 1.04 * inches(names, name_cex) + 3 * gap
    } else {
      bottom <- line * name_cex + 2 * gap
    }
    counts_cex <- min(largest, 0.9 * column_width / inches(labels$column_missing))
  }
  counts_line <- max(counts_cex, 0.6)
  top <- line * (counts_line + 2.2)
  grid_height <- max(device[[2]] - top - bottom, 0.2 * device[[2]])
  list(
    left = left, right = right, top = top, bottom = bottom, gap = gap, line = line,
    grid_width = grid_width, grid_height = grid_height, share_width = share_width,
    row_cex = min(1, 0.75 * grid_height / rows / line),
    names = names, name_cex = name_cex, upright = upright,
    counts_cex = counts_cex, counts_line = counts_line
  )
}

# `text` cut, with "...", to at most `width` inches at cex 1.
fit_text <- function(text, width) {
  vapply(text, function(s) {
    if (graphics::strwidth(s, units = "inches") <= width) {
      return(s)
    }
    n <- nchar(s)
    while (n > 1L && graphics::strwidth(paste0(substr(s, 1L, n), "..."), units = "inches") > width) n <- n - 1L
    paste0(substr(s, 1L, n), "...")
  }, "", USE.NAMES = FALSE)
}
