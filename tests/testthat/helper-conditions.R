# The conditions the package signals, as values to compare against, the
# two ways a test turns a call into such a value (outcome(), caught()), and
# the one expectation for a C++ error (expect_cpp_error()).
#
# Base R only: tools/ load this file too, and they run without testthat
# (expect_cpp_error() reaches for testthat only when it is called).

# A C++ exception of class `type` reaches R as a condition of four classes.
cpp_classes <- function(type) c(type, "C++Error", "error", "condition")

# That condition as the package signals it (for the model of the codes).
cpp_condition <- function(type, message) {
  structure(
    list(message = message, call = NULL, cppstack = NULL),
    class = cpp_classes(type)
  )
}

# What outcome() gives for that condition.
cpp_error <- function(type, message) list(class = cpp_classes(type), message = message)
not_compatible <- function(message) cpp_error("Rcpp::not_compatible", message)

# The package's own messages: src/errors.h throws each, and the table that
# tools/messages.R writes from it (make document) gives its words here, so
# none is typed twice. testthat runs in the tests' directory, tools/ in the
# repository's root.
native_messages <- local({
  path <- Filter(file.exists, c("messages.tsv", file.path("tests", "testthat", "messages.tsv")))
  if (!length(path)) stop("tests/testthat/messages.tsv is not there: run make document", call. = FALSE)
  table <- utils::read.delim(path[[1L]], skip = 1L, quote = "", colClasses = "character", na.strings = character())
  stats::setNames(table$format, table$name)
})

# The message that errors.h's function `name` throws for the values given,
# in its order. A number is written out in full, as the package writes it
# (never 1e+05), and a byte as the package's two hex digits.
full <- function(n) format(n, scientific = FALSE)
native_message <- function(name, ...) {
  fmt <- native_messages[name]
  if (is.na(fmt)) stop("src/errors.h throws no message named ", name, call. = FALSE)
  values <- list(...)
  specs <- regmatches(fmt, gregexpr("%[0-9]*(ll)?[A-Za-z%]", fmt))[[1L]]
  if (length(specs) != length(values)) {
    stop(sprintf("%s takes %d values, not %d", name, length(specs), length(values)), call. = FALSE)
  }
  for (i in seq_along(specs)) {
    values[[i]] <- switch(substring(specs[[i]], nchar(specs[[i]])),
      d = , i = full(values[[i]]),
      X = as.integer(values[[i]]),
      s = as.character(values[[i]]),
      stop("a format the tests cannot read: ", specs[[i]], call. = FALSE)
    )
  }
  do.call(sprintf, c(list(gsub("%(ll)?[di]", "%s", fmt)), values))
}

zero_byte_message <- function(chunk) native_message("zero_byte", chunk)
bad_k_message <- function(what) native_message("chunk_size_below_one", what)
big_k_message <- function(what) native_message("chunk_size_above_int", what)
length_limit_message <- function(bytes) native_message("string_too_long", bytes)
# The arguments that only the R wrappers check, and R's condition for each
# (an R error without a call, raised before anything reaches the library).
missing_n_message <- paste(
  "Length n is missing: give the length of the vector the code describes,",
  "or n = NULL when every chunk is full."
)
missing_p_message <- "Number of columns p is missing: give the number of columns the codes describe."
r_error <- function(message) list(class = c("simpleError", "error", "condition"), message = message)
# Pattern tables' own, for combine_patterns() and plot_patterns(): `table`
# is "table 2" (the second given) or "patterns" (the table drawn), `row`
# "row 3 of table 2".
no_tables_message <- "No pattern tables to combine: give at least one."
not_table_message <- function(table) {
  sprintf("Not a pattern table: %s must be a data frame of counts, codes and cells.", table)
}
table_columns_message <- function(table) {
  sprintf("Not a pattern table: %s must have the columns count and code first, then the pattern's.", table)
}
table_count_message <- function(table) {
  sprintf("Column count of %s must hold whole numbers of at least 0, with no NA.", table)
}
table_code_type_message <- function(table) {
  sprintf("Column code of %s must be character or a list of raw vectors.", table)
}
table_no_code_message <- function(table, row) {
  sprintf("Column code of %s has no code in row %d: NA, or not a raw vector.", table, row)
}
table_cells_message <- function(column, table) {
  sprintf("Column %s of %s must be logical, or integer or double of 0 and 1, with no NA.", column, table)
}
other_columns_message <- function(table, columns, first, first_columns) {
  sprintf(
    "%s has the pattern columns %s, %s has %s: tables must have the same columns in the same order.",
    table, columns, first, first_columns
  )
}
mixed_codes_message <- function(table, type, first, first_type) {
  sprintf("%s has %s codes, %s %s codes: tables must have codes of one type.", table, type, first, first_type)
}
code_clash_message <- function(row, first) {
  sprintf("%s has the code of %s but other cells: tables counted with different k cannot be combined.", row, first)
}
cells_clash_message <- function(row, first) {
  sprintf("%s has the cells of %s but another code: tables counted with different k cannot be combined.", row, first)
}
plot_top_message <- "top must be a whole number of at least 1."
plot_sort_message <- "sort_columns must be TRUE or FALSE."
plot_main_message <- "main must be NULL or a single string."
# Row codes' own messages: compression's, then decompression's in the order
# of its checks. Codes, rows, chunks and bytes are counted from 1.
row_zero_byte_message <- function(chunk, row) native_message("row_zero_byte", chunk, row)
not_matrix_message <- native_message("not_a_matrix")
# Row patterns' own.
pattern_big_k_message <- function(k) native_message("pattern_chunk_size_above_eight", k)
bad_p_message <- native_message("bad_columns")
bad_row_code_message <- native_message("bad_row_codes")
code_na_message <- function(code) native_message("code_is_na", code)
code_not_raw_message <- function(code) native_message("code_not_raw", code)
# Missing-data patterns' own. `what` names the column as the message does:
# 'column "age"', "column 3", or "data".
not_data_message <- native_message("not_data_frame")
column_na_message <- function(what, rows) native_message("column_missing_values", what, rows, rows)
row_code_length_message <- function(code, bytes, p, k) {
  native_message("row_code_length", code, bytes, p, k, ceiling(p / k))
}
# `byte` is the byte's value (0-255), `chunk` the length of its chunk.
row_byte_range_message <- function(position, byte, code, chunk) {
  native_message("row_byte_out_of_range", position, byte, code, chunk)
}
# A C++ allocation's failure: its size in bytes and what it was for.
cannot_allocate_error <- function(bytes, what) {
  cpp_error("velotarpin::bad_alloc", native_message("cannot_allocate", bytes, what))
}
# Decompression's own messages, in the order of its checks.
bad_n_message <- native_message("bad_length")
bad_code_message <- native_message("bad_code")
too_many_elements_message <- function(bytes, k) native_message("too_many_elements", bytes, k)
code_length_message <- function(bytes, n, k) native_message("code_length", bytes, n, k, ceiling(n / k))
# `byte` is the byte's value (0-255), `chunk` the length of its chunk.
byte_range_message <- function(position, byte, chunk) native_message("byte_out_of_range", position, byte, chunk)
extent_message <- function(n) native_message("not_single", n)
type_message <- function(type, target) native_message("wrong_kind", type, target)
not_logical_message <- function(type) type_message(type, "logical")
no_function_message <- function(type) native_message("not_function", type)
no_environment_message <- function(type) native_message("not_environment", type)
# R's own words when as.environment() is handed a call, a symbol or other
# code as a value: what the query must pass on for data of that kind.
invalid_for_as_environment <- "invalid object for 'as.environment'"

# The class R gives the error of reading a binding to the missing argument
# (a missing argument without a default): the lookup from R 4.5 on
# (R_getVarEx) raises it with a class of its own.
missing_argument_class <- if (getRversion() >= "4.5.0") "getVarExError" else "simpleError"

# A condition as one comparable value: its class vector and message (and
# its deparsed call, with `call = TRUE`).
condition_outcome <- function(cnd, call = FALSE) {
  got <- list(class = class(cnd), message = conditionMessage(cnd))
  if (call) got$call <- deparse(conditionCall(cnd))
  got
}

# What a call gives, as one comparable value: the value it returns or, for
# an error, its class vector and message (and its deparsed call, with
# `call = TRUE`). Conditions of the classes in `catch` (a warning, an
# interrupt, a signal of one's own) are taken the same way; with `restart`
# named, a jump to a restart of that name established around the call gives
# list(restart = its argument).
outcome <- function(expr, catch = character(), restart = NULL, call = FALSE) {
  taken <- function(cnd) condition_outcome(cnd, call)
  handlers <- rep(list(taken), length(catch) + 1L)
  names(handlers) <- c("error", catch)
  run <- function() do.call(tryCatch, c(list(quote(expr)), handlers))
  if (is.null(restart)) {
    return(run())
  }
  jumps <- list(function(value = NULL) list(restart = value))
  names(jumps) <- restart
  do.call(withRestarts, c(list(quote(run())), jumps))
}

# The error that `expr` signals, the very object. When it signals none, the
# string "no error" (so that comparisons against a condition fail and show
# why).
caught <- function(expr) {
  tryCatch(
    {
      expr
      "no error"
    },
    error = identity
  )
}

# Expects `expr` to fail with the package's C++ error of class `class` (say
# "Rcpp::not_compatible"): the condition's whole class vector is
# cpp_classes(class) and its message is exactly `message`. Returns the
# condition invisibly, for a test that looks further into it.
expect_cpp_error <- function(expr, class, message, info = NULL) {
  got <- caught(expr)
  if (!inherits(got, "condition")) {
    testthat::fail(
      sprintf("no error was raised; expected %s: %s", class, message),
      info = info
    )
    return(invisible(NULL))
  }
  testthat::expect_identical(condition_outcome(got), cpp_error(class, message),
    info = info, label = "the error's class and message", expected.label = "the wanted ones"
  )
  invisible(got)
}
