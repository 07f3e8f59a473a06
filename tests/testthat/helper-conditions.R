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

# The package's own messages, each built here and nowhere else. A number is
# written out in full, as the package writes it (never 1e+05).
full <- function(n) format(n, scientific = FALSE)
zero_byte_message <- function(chunk) {
  sprintf(
    paste(
      "Chunk %s encodes as a zero byte, which an R string cannot hold",
      "(chunk sizes of 8 or more can produce one)."
    ),
    full(chunk)
  )
}
bad_k_message <- function(what) sprintf("Chunk size k must be at least 1, not %s.", what)
big_k_message <- function(what) sprintf("Chunk size k must be at most 2147483647, not %s.", what)
length_limit_message <- function(bytes) {
  sprintf("Result of %s bytes exceeds the R string limit of 2147483647 bytes.", full(bytes))
}
# The arguments that only the R wrappers check, and R's condition for each
# (an R error without a call, raised before anything reaches the library).
missing_n_message <- paste(
  "Length n is missing: give the length of the vector the code describes,",
  "or n = NULL when every chunk is full."
)
missing_p_message <- "Number of columns p is missing: give the number of columns the codes describe."
r_error <- function(message) list(class = c("simpleError", "error", "condition"), message = message)
# Row codes' own messages: compression's, then decompression's in the order
# of its checks. Codes, rows, chunks and bytes are counted from 1.
row_zero_byte_message <- function(chunk, row) {
  sprintf(
    paste(
      "Chunk %s of row %s encodes as a zero byte, which an R string cannot hold",
      "(chunk sizes of 8 or more can produce one)."
    ),
    full(chunk), full(row)
  )
}
not_matrix_message <- "x must be a logical or numeric matrix."
# Row patterns' own.
pattern_big_k_message <- function(k) {
  sprintf(
    paste(
      "Chunk size k must be at most 8 for row patterns, not %s: larger chunks keep only",
      "their last eight elements, so different rows would share a code."
    ),
    full(k)
  )
}
bad_p_message <- "Number of columns p must be a single whole number from 0 to 2147483647."
bad_row_code_message <- "Code must be a character vector, a raw matrix or a list of raw vectors."
code_na_message <- function(code) sprintf("Code %s is NA.", full(code))
code_not_raw_message <- function(code) sprintf("Code %s is not a raw vector.", full(code))
row_code_length_message <- function(code, bytes, p, k) {
  sprintf(
    "Code %s has %s bytes, but p = %s in chunks of %s needs %s.",
    full(code), full(bytes), full(p), full(k), full(ceiling(p / k))
  )
}
# `byte` is the byte's value (0-255), `chunk` the length of its chunk.
row_byte_range_message <- function(position, byte, code, chunk) {
  sprintf(
    "Byte %s (0x%02X) of code %s is out of range for a chunk of length %s.",
    full(position), as.integer(byte), full(code), full(chunk)
  )
}
# A C++ allocation's failure: its size in bytes and what it was for.
cannot_allocate_error <- function(bytes, what) {
  cpp_error("velotarpin::bad_alloc", sprintf("Cannot allocate %s bytes for %s.", full(bytes), what))
}
# Decompression's own messages, in the order of its checks.
bad_n_message <- "Length n must be NULL or a single whole number from 0 to 4503599627370496."
bad_code_message <- "Code must be a single string or a raw vector."
too_many_elements_message <- function(bytes, k) {
  sprintf(
    "Code of %s bytes in chunks of %s describes more than 4503599627370496 elements.",
    full(bytes), full(k)
  )
}
code_length_message <- function(bytes, n, k) {
  sprintf(
    "Code length %s does not match n = %s in chunks of %s, which needs a code length of %s.",
    full(bytes), full(n), full(k), full(ceiling(n / k))
  )
}
# `byte` is the byte's value (0-255), `chunk` the length of its chunk.
byte_range_message <- function(position, byte, chunk) {
  sprintf(
    "Byte %s (0x%02X) of the code is out of range for a chunk of length %s.",
    full(position), as.integer(byte), full(chunk)
  )
}
extent_message <- function(n) sprintf("Expecting a single value: [extent=%s].", full(n))
type_message <- function(type, target) {
  sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target)
}
not_logical_message <- function(type) type_message(type, "logical")
no_function_message <- function(type) {
  sprintf(
    "Cannot convert object to a function: [type=%s; target=CLOSXP, SPECIALSXP, or BUILTINSXP].",
    type
  )
}
no_environment_message <- function(type) {
  sprintf("Cannot convert object to an environment: [type=%s; target=ENVSXP].", type)
}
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
