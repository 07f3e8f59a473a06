# Checks that a wrapper makes itself, on an argument it turns into another
# before the native routine sees it.

# A data frame `x` that a row routine takes through as.matrix(), with the
# routine's chunk size `k`: a column whose storage is not its value would
# lose its class there and be read as its storage (a bit64 "integer64"
# column as the doubles its bits make), so it is refused first, as the
# routines refuse such a matrix. as.matrix() takes a data frame column's own
# columns as columns of the result, so those are looked at too, at any
# depth; a matrix column keeps its class and is refused by it. The column
# and `k` are handed to the routine, which converts `k` and then refuses the
# column: the order of the checks and the condition (message and classes)
# are then the routine's own, written once in the native code. Returns `x`
# invisibly when no column is refused.
check_data_frame_columns <- function(x, k) {
  for (column in x) {
    if (inherits(column, c("factor", "integer64"))) {
      .Call(`_velotarpin_compress_rows`, column, k)
    }
    if (is.list(column) && inherits(column, "data.frame")) {
      check_data_frame_columns(column, k)
    }
  }
  invisible(x)
}
