# The torture table: every routine over every path that allocates or fails
# (both argument conversions and every coercion of k and x, ALTREP arguments,
# the result string, each error, the query's as.list() and as.environment()
# calls, lookups, method results, conditions, jumps and nested calls), each
# case with the one outcome it must have. It is the one place to add such a
# case: test-gctorture.R runs every case plainly in each suite run and, with
# VELOTARPIN_TEST_GCTORTURE=true (tools/gctorture.sh), under gctorture()
# first; tools/soak.R cycles through the same cases. Under torture an object
# that native code uses without protecting it is freed and its memory handed
# to the next allocation at once, so a missing protection shows up as a wrong
# outcome or a crash instead of once in a blue moon; a planted missing
# PROTECT was caught by these cases, and the notes at the cases below say
# which fault a case was added for.
#
# Base R only: tools/ load this file too.

# The outcome of one call of case$routine (a name in the routine table
# without its "_velotarpin_" prefix), tortured or not: list(value = ) or what
# stopped it (an error's classes, message and call; a restart; a caught
# custom signal or warning). Only the .Call itself (with the R code it runs:
# conversions, methods, handlers) is tortured: the collector is switched back
# on every way out of it, so building the case, the handlers and the
# comparison run untortured. The case's setup and teardown run untortured,
# its options are set around the call.
run_torture_case <- function(case, torture) {
  if (!is.null(case$setup)) case$setup()
  if (!is.null(case$teardown)) on.exit(case$teardown())
  old <- options(case$options)
  on.exit(options(old), add = TRUE)
  args <- if (is.function(case$args)) case$args() else case$args
  routine <- get(paste0("_velotarpin_", case$routine), envir = asNamespace("velotarpin"))
  call <- function() {
    if (torture) local_gctorture()
    # Spelled out rather than through do.call(), so that an error's call
    # names the arguments instead of carrying their deparsed values.
    value <- switch(length(args),
      .Call(routine, args[[1L]]),
      .Call(routine, args[[1L]], args[[2L]]),
      .Call(routine, args[[1L]], args[[2L]], args[[3L]])
    )
    list(value = if (isTRUE(case$bytes)) charToRaw(value) else value)
  }
  # A warning handler takes a warning before options(warn = 2) can turn it
  # into an error, so only the cases about catching warnings have one.
  outcome(call(),
    catch = c("velotarpin_signal", if (isTRUE(case$catch_warning)) "warning"),
    restart = "velotarpin_restart", call = TRUE
  )
}

# Does `got` (from run_torture_case()) agree with the case's `want`? A value
# must be identical; a condition must have the expected classes (the first
# ones at least) and message; a restart must carry the expected payload.
torture_outcome_matches <- function(got, want) {
  if (!is.null(want$class)) {
    is.null(got$value) && !is.null(got$class) &&
      identical(got$class[seq_along(want$class)], want$class) &&
      identical(got$message, want$message)
  } else {
    identical(got[names(want)], want) && length(got) == length(want)
  }
}

# The cases, by label. Each: routine, args, want, and optionally setup and
# teardown (functions, run untortured), options (set around the call),
# catch_warning, bytes (the value compared as its bytes), times (tortured
# runs, for a fault that a single run may miss) and slow (a case too slow to
# cycle through by the thousand). `args` may be a function that builds them,
# for objects that a call changes (a forced promise). Built afresh by each
# call, with the caller's random-number stream left as it was.
torture_cases <- function() {
  on <- active_object(TRUE)
  off <- active_object(FALSE)
  # A method called without its argument: R's own error passes out as it is.
  # From R 4.5 its class names the evaluator too (getvarError from byte code,
  # evalError from the AST interpreter, which runs a closure until the JIT
  # compiles it on its second call); compiled from the start, the method fails
  # the same way in the tortured run and the plain one.
  needs_arg <- compiler::cmpfun(function(x) x)
  needs_arg_class <- class(tryCatch(needs_arg(), error = identity))
  custom_error <- structure(
    class = c("velotarpin_error", "error", "condition"),
    list(message = "a custom error", call = NULL)
  )
  custom_signal <- structure(
    class = c("velotarpin_signal", "condition"),
    list(message = "a custom signal", call = NULL)
  )
  bare <- new.env(parent = emptyenv())
  inherits_only <- new.env(parent = list2env(list(isActive = function() TRUE)))

  # An R error (or another condition) of first class `class`.
  r_error <- function(message, class = "simpleError") list(class = class, message = message)
  not_env <- function(type) not_compatible(no_environment_message(type))
  not_fun <- function(type) not_compatible(no_function_message(type))
  not_type <- function(type, target) not_compatible(type_message(type, target))
  extent <- function(n) not_compatible(extent_message(n))
  k_error <- function(k) cpp_error("std::invalid_argument", bad_k_message(k))
  invalid <- function(message) cpp_error("std::invalid_argument", message)
  from_warning <- function(message) r_error(paste("(converted from warning)", message))
  invalid_env <- r_error(invalid_for_as_environment)

  local_saved_seed()
  set.seed(20240611)
  long_x <- sample(c(TRUE, FALSE, NA), 3001, replace = TRUE)
  hundred <- rep(list(on, off), 50)
  fresh_x <- sample(c(TRUE, FALSE), 30, replace = TRUE)
  long_raw_5 <- charToRaw(compress_reference(long_x, 5L))
  # 2097152 bytes in chunks of 2^31 - 1 pass every check and describe just
  # under 2^52 elements: only the result's allocation fails, with R's own
  # error, which is what R gives for that length itself.
  no_memory_code <- as.raw(rep(0x41, 2097152))
  no_memory <- outcome(logical(2097152 * .Machine$integer.max))
  stopifnot(grepl("^cannot allocate", no_memory$message))
  # Rows: a small named matrix, a long one, and its codes.
  named <- matrix(c(TRUE, FALSE, NA, TRUE, TRUE, FALSE), 2, dimnames = list(c("a", "b"), NULL))
  tall <- matrix(sample(c(TRUE, FALSE, NA), 3000, replace = TRUE), 300)
  tall_codes <- compress_rows_reference(tall, 3L)
  tall_raw <- compress_rows_reference(tall, 3L, raw = TRUE)
  tall_back <- matrix(!is.na(tall) & tall, 300)
  # The same codes as a list of raw vectors, named, and as a blob.
  tall_list <- setNames(lapply(seq_len(nrow(tall_raw)), function(i) tall_raw[i, ]), sprintf("r%d", 1:300))
  bad_list <- tall_list
  bad_list[[250]][[4]] <- as.raw(0x43) # the last chunk holds one element
  tall_blob <- structure(unname(tall_list), ptype = raw(0), class = c("blob", "vctrs_list_of", "vctrs_vctr", "list"))
  # A compact sequence with a dim (from 64 cells on R keeps it ALTREP, a
  # wrapper): not in memory, so read by blocks. Its expectations come from
  # the same matrix in memory, as reading it in R could expand it.
  compact <- structure(1:96, dim = c(8L, 12L))
  compact_plain <- matrix(1:96, 8L)
  # Classed vectors whose storage is not their value, refused by their class
  # (an integer64 made by hand: the class is all the check reads). An S4
  # class containing a factor keeps "factor" in an attribute of its own.
  int64 <- function(x) structure(x, class = "integer64")
  s4_factor <- methods::setClass("velotarpin_factor", contains = "factor", where = new.env())(factor(c("a", "b")))
  # Patterns: the tall matrix's, 300 rows of few patterns with column names
  # to make unique, and a matrix of more distinct rows than the table's
  # first size, so that it grows.
  few <- tall[sample.int(300, 300, replace = TRUE) %% 7 + 1, ]
  colnames(few) <- c("count", NA, "", "code", "a", "a", "V7", "b", "c", "d")
  many <- matrix(sample(c(TRUE, FALSE), 200 * 12, replace = TRUE), 200)
  # More cells than are counted directly: patterns are hashed, in keys of
  # one word (k = 3: 8 bytes) and wider (k = 1: 24 bytes).
  wide <- matrix(sample(c(TRUE, FALSE), 200 * 24, replace = TRUE), 200)
  # Missing-data patterns: a data frame of every way a column is read (by
  # type, a list's elements, deferred strings that STRING_ELT makes, a
  # compact sequence that is not read, a matrix column spread, a classed
  # column through its is.na() method), and one wide enough to be hashed.
  with_na <- function(x) replace(x, sample.int(length(x), length(x) %/% 4), NA)
  kinds <- data.frame(
    d = with_na(runif(300)), i = with_na(1:300), s = with_na(rep_len(c("a", "b"), 300)),
    f = with_na(factor(rep_len(c("x", "y"), 300))), deferred = as.character(with_na(1:300)),
    seq = 1:300, stringsAsFactors = FALSE
  )
  kinds$l <- with_na(as.list(1:300))
  kinds$m <- matrix(with_na(as.double(1:600)), 300)
  kinds$lt <- as.POSIXlt(with_na(as.POSIXct("2024-01-01", tz = "UTC") + 1:300))
  wide_df <- as.data.frame(lapply(1:24, function(j) with_na(as.double(1:200))))
  letters_na <- matrix(with_na(letters), 13)
  # A classed column whose is.na() has fewer rows than the data.
  short_na <- structure(list(a = 1:3, b = I(1:2)), class = "data.frame", row.names = c(NA, -3L))

  # One constructor per routine; V() is the outcome of a value.
  # nolint start: object_name_linter.
  C <- function(x, k, want, ...) list(routine = "compress_logical_cpp", args = list(x, k), want = want, ...)
  R <- function(x, k, want, ...) list(routine = "compress_logical_raw", args = list(x, k), want = want, ...)
  D <- function(code, k, n, want, ...) {
    list(routine = "decompress_logical", args = list(code, k, n), want = want, ...)
  }
  W <- function(x, k, want, ...) list(routine = "compress_rows", args = list(x, k), want = want, ...)
  WR <- function(x, k, want, ...) list(routine = "compress_rows_raw", args = list(x, k), want = want, ...)
  DR <- function(code, k, p, want, ...) {
    list(routine = "decompress_rows", args = list(code, k, p), want = want, ...)
  }
  P <- function(x, k, want, ...) list(routine = "row_patterns", args = list(x, k), want = want, ...)
  PR <- function(x, k, want, ...) list(routine = "row_patterns_raw", args = list(x, k), want = want, ...)
  N <- function(data, k, want, ...) list(routine = "na_patterns", args = list(data, k), want = want, ...)
  NR <- function(data, k, want, ...) list(routine = "na_patterns_raw", args = list(data, k), want = want, ...)
  Q <- function(objs, want, ...) list(routine = "check_active", args = list(objs), want = want, ...)
  # The same, with `objs` built afresh by `make()` for each run.
  Q_fresh <- function(make, want, ...) {
    list(routine = "check_active", args = function() list(make()), want = want, ...)
  }
  V <- function(v) list(value = v)
  # nolint end

  # A case that needs one of R's internals is left out (NULL) where this R
  # has dropped it.
  cases <- list(
    # compression: x as it is and through each coercion
    "x logical" = C(c(TRUE, FALSE, TRUE), 1L, V("BAB")),
    "x logical, attributes" = C(structure(c(TRUE, TRUE), names = c("a", "b"), extra = 1), 2L, V("D")),
    "x integer" = C(c(1L, 0L, NA, 5L), 2L, V("CB")),
    "x double" = C(c(0, 2.5, NaN, NA, -1), 2L, V("BAB")),
    "x complex" = C(c(0i, 1 + 0i, 0 + 1i), 1L, V("ABB")),
    "x raw" = C(as.raw(c(0, 1, 255)), 3L, V("D")),
    "x long, k = 5" = C(long_x, 5L, V(compress_reference(long_x, 5L))),
    "x long double" = C(as.numeric(long_x), 3L, V(compress_reference(long_x, 3L))),
    "x long, k = 40" = C(long_x[1:2400], 40L, V(compress_reference(long_x[1:2400], 40L))),
    # ALTREP vectors: a compact sequence is coerced, a wrapper around a logical
    # vector is read through its data pointer.
    "x compact sequence" = C(0:299, 3L, V(paste0("D", strrep("H", 99)))),
    "x wrapper" = if (has_internal("wrap_meta")) C(.Internal(wrap_meta(c(TRUE, FALSE, TRUE), 0L, 0L)), 3L, V("F")),
    "x empty, k NA" = C(logical(0), NA_integer_, V("")),
    "x NULL" = C(NULL, 1L, not_type("NULL", "logical")),
    "x list" = C(list(TRUE), 1L, not_type("list", "logical")),
    "x character" = C("TRUE", 1L, not_type("character", "logical")),
    "x function" = C(identity, 1L, not_type("closure", "logical")),
    "x factor" = C(factor(c("FALSE", "TRUE", "FALSE")), 1L, not_type("factor", "logical")),
    "x ordered factor" = C(ordered(c("b", "a")), 1L, not_type("factor", "logical")),
    "x S4 factor" = C(s4_factor, 1L, not_type("factor", "logical")),
    "x integer64" = C(int64(c(0, 1)), 1L, not_type("integer64", "logical")),
    # k through each coercion, and refused
    "k double" = C(c(TRUE, TRUE, FALSE), 2.9, V("DA")),
    "k logical" = C(c(TRUE, FALSE), TRUE, V("BA")),
    "k complex" = C(c(TRUE, FALSE, TRUE), 3 + 0i, V("F")),
    "k raw" = C(c(TRUE, FALSE, TRUE), as.raw(3), V("F")),
    "k compact sequence" = C(c(TRUE, FALSE, TRUE), 3:3, V("F")),
    "k NA" = C(TRUE, NA, k_error("NA")),
    "k 0" = C(TRUE, 0L, k_error("0")),
    "k negative double" = C(TRUE, -3.5, k_error("-3")),
    "k too long" = C(TRUE, c(1L, 2L), extent(2)),
    "k NULL" = C(TRUE, NULL, extent(0)),
    "k character" = C(TRUE, "1", not_type("character", "integer")),
    "k list" = C(TRUE, list(1L), not_type("list", "integer")),
    "k factor" = C(TRUE, factor("2"), not_type("factor", "integer")),
    "k integer64" = C(TRUE, int64(1e-323), not_type("integer64", "integer")),
    "k factor, extent first" = C(TRUE, factor(c("1", "2")), extent(2)),
    "k error wins over x" = C(NULL, "1", not_type("character", "integer")),
    "k 1+1i, warn = 2" = C(TRUE, 1 + 1i, list(
      class = "simpleError",
      message = "(converted from warning) imaginary parts discarded in coercion"
    ), options = list(warn = 2)),
    "k imaginary, warn = 2" = C(TRUE, 2 + 1i, list(
      class = "simpleError",
      message = "(converted from warning) imaginary parts discarded in coercion"
    ), options = list(warn = 2)),
    # The result string. A code that R's string cache does not hold yet makes
    # a fresh CHARSXP, an allocation while the result vector is held by the
    # native code alone; a short one lands in the pool the result vector
    # came from. The expectation is kept as bytes, so that no copy of the
    # string stays in the cache, and the run is repeated, as the allocator's
    # order varies.
    "fresh short code" = C(fresh_x, 5L, V(charToRaw(compress_reference(fresh_x, 5L))), bytes = TRUE, times = 20L),
    # high bytes, and the zero byte refused
    "high bytes, k = 7" = C(rep(TRUE, 7), 7L, V(rawToChar(as.raw(0xC0)))),
    "high bytes, k = 6" = C(rep(c(TRUE, FALSE, TRUE), 4), 6L, V(rawToChar(as.raw(c(0x6E, 0x6E))))),
    "zero byte" = C(c(TRUE, FALSE, rep(TRUE, 6)), 8L, cpp_error("std::range_error", zero_byte_message(1))),

    # raw compression: the model's bytes, the zero byte kept, its k rules
    "raw, k = 3" = R(long_x, 3L, V(charToRaw(compress_reference(long_x, 3L)))),
    "raw, k = 1" = R(long_x, 1L, V(charToRaw(compress_reference(long_x, 1L)))),
    "raw, x double" = R(c(0, 2.5, NaN, NA, -1), 2L, V(charToRaw("BAB"))),
    "raw zero byte" = R(c(TRUE, FALSE, rep(TRUE, 6), TRUE), 8L, V(as.raw(c(0x00, 0x42)))),
    "raw empty, k 0" = R(logical(0), 0L, V(raw(0))),
    "raw k NA" = R(TRUE, NA, k_error("NA")),
    "raw k 0" = R(TRUE, 0L, k_error("0")),
    "raw k character, before x" = R(list(), "1", not_type("character", "integer")),
    "raw x list" = R(list(TRUE), 1L, not_type("list", "logical")),
    "raw x integer64" = R(int64(1), 1L, not_type("integer64", "logical")),
    "raw k factor" = R(TRUE, factor("1"), not_type("factor", "integer")),
    "raw k imaginary, warn = 2" = R(TRUE, 1 + 1i, from_warning("imaginary parts discarded in coercion"),
      options = list(warn = 2)
    ),

    # decompression: both code kinds, n given or not, the elements no code holds
    "decode string, n = NULL" = D("CDCB", 2L, NULL, V(c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE))),
    "decode string, short last chunk" = D("CDB", 3L, 7, V(c(FALSE, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE))),
    "decode raw, k = 5" = D(long_raw_5, 5L, 3001L, V(decode_reference(long_raw_5, 5L, 3001))),
    "decode raw zero byte, k = 8" = D(as.raw(c(0x00, 0x42)), 8L, 10, V(c(TRUE, FALSE, rep(TRUE, 6), FALSE, TRUE))),
    "decode high bytes, UTF-8 mark" = D(enc2utf8("\u00e9"), 8L, 16, V(decode_reference(as.raw(c(0xC3, 0xA9)), 8, 16))),
    "decode NA pattern, k = 10" = D("@@", 10L, 19, V(c(NA, NA, rep(TRUE, 8), NA, rep(TRUE, 8)))),
    "decode k double" = D("CB", 2.9, NULL, V(c(TRUE, FALSE, FALSE, TRUE))),
    "decode empty, k NA" = D(raw(0), NA_integer_, NULL, V(logical(0))),
    "decode k character" = D(NA_character_, "2", TRUE, not_type("character", "integer")),
    "decode k integer64" = D("B", int64(1e-323), 1, not_type("integer64", "integer")),
    "decode k imaginary, warn = 2" = D("A", 1 + 1i, NULL, from_warning("imaginary parts discarded in coercion"),
      options = list(warn = 2)
    ),
    "decode n TRUE" = D(NA_character_, 1L, TRUE, invalid(bad_n_message)),
    "decode code NA" = D(NA_character_, 0L, 1, invalid(bad_code_message)),
    "decode k 0" = D("A", 0L, 1, k_error("0")),
    "decode too many elements" = D(raw(2097153), .Machine$integer.max, NULL,
      invalid(too_many_elements_message(2097153, .Machine$integer.max))
    ),
    "decode length mismatch" = D("CDCB", 2L, 9, invalid(code_length_message(4, 9, 2))),
    "decode byte out of range" = D(as.raw(c(0x00, 0xC0, 0x49)), 8L, 19, invalid(byte_range_message(3, 0x49, 3))),
    # R collects all garbage before it gives up the allocation, about 0.1 s a
    # call: the soak takes it at its own, rarer pace.
    "decode allocation failure" = D(no_memory_code, .Machine$integer.max, NULL, no_memory[c("class", "message")],
      slow = TRUE
    ),

    # row codes: each kind of matrix, the results' names and the errors
    "rows, named, k = 2" = W(named, 2L, V(c(a = "CB", b = "BA"))),
    "rows, k = 3, 300 rows" = W(tall, 3L, V(tall_codes)),
    "rows, double" = W(matrix(c(0, 2.5, NaN, NA, -1, 1), 2), 1L, V(c("AAB", "BAB"))),
    "rows, ALTREP-made integer" = W(compact, 2L, V(compress_rows_reference(compact_plain, 2L))),
    "rows raw, ALTREP-made integer" = WR(compact, 3L, V(compress_rows_reference(compact_plain, 3L, raw = TRUE))),
    "rows, no columns" = W(matrix(TRUE, 2, 0), 1L, V(c("", ""))),
    "rows zero byte" = W(rbind(TRUE, c(TRUE, FALSE, rep(TRUE, 6))), 8L,
      cpp_error("std::range_error", row_zero_byte_message(1, 2))
    ),
    "rows k character, before x" = W(list(), "1", not_type("character", "integer")),
    "rows x a vector" = W(TRUE, 1L, invalid(not_matrix_message)),
    "rows x a factor matrix" = W(structure(factor(c("a", "b")), dim = 1:2), 1L, invalid(not_matrix_message)),
    "rows x an integer64 matrix" = W(structure(int64(c(0, 1)), dim = 1:2), 1L, invalid(not_matrix_message)),
    "rows k factor" = W(named, factor("2"), not_type("factor", "integer")),
    "rows k 0, no rows" = W(matrix(TRUE, 0, 3), 0L, k_error("0")),
    "rows k imaginary, warn = 2" = W(named, 1 + 1i, from_warning("imaginary parts discarded in coercion"),
      options = list(warn = 2)
    ),
    "rows raw, named, k = 2" = WR(named, 2L, V(matrix(as.raw(c(0x43, 0x42, 0x42, 0x41)), 2,
      dimnames = list(c("a", "b"), NULL)
    ))),
    "rows raw, k = 3, 300 rows" = WR(tall, 3L, V(tall_raw)),
    "rows raw zero byte" = WR(matrix(c(TRUE, FALSE, rep(TRUE, 6)), 1), 8L, V(matrix(as.raw(0), 1, 1))),
    "rows raw x a list" = WR(list(TRUE), 1L, invalid(not_matrix_message)),
    "rows raw x an integer64 matrix" = WR(structure(int64(c(0, 1)), dim = 1:2), 1L, invalid(not_matrix_message)),
    "rows raw k integer64" = WR(named, int64(1e-323), not_type("integer64", "integer")),
    "decode rows, named" = DR(c(a = "CB", b = "BA"), 2L, 3, V(matrix(c(TRUE, FALSE, FALSE, TRUE, TRUE, FALSE), 2,
      dimnames = list(c("a", "b"), NULL)
    ))),
    "decode rows, strings, 300 rows" = DR(tall_codes, 3L, 10L, V(tall_back)),
    "decode rows, raw, 300 rows" = DR(tall_raw, 3L, 10, V(tall_back)),
    "decode rows, NA for what no code holds" = DR("@", 10L, 10, V(matrix(c(NA, NA, rep(TRUE, 8)), 1))),
    "decode rows k character, first" = DR(list(), "1", TRUE, not_type("character", "integer")),
    "decode rows p TRUE" = DR(list(), 1L, TRUE, invalid(bad_p_message)),
    "decode rows k factor" = DR("B", factor("1"), 1, not_type("factor", "integer")),
    "decode rows, list, 300 rows" = DR(tall_list, 3L, 10L, V(`rownames<-`(tall_back, names(tall_list)))),
    "decode rows, blob, 300 rows" = DR(tall_blob, 3L, 10L, V(tall_back)),
    "decode rows, list array" = DR(asplit(tall_raw[1:5, ], 1), 3L, 10L, V(tall_back[1:5, ])),
    "decode rows, list of ALTREP wrappers" = if (has_internal("wrap_meta")) {
      DR(lapply(1:3, function(i) .Internal(wrap_meta(tall_raw[i, ], 0L, 0L))), 3L, 10L, V(tall_back[1:3, ]))
    },
    "decode rows code a data frame" = DR(data.frame(a = 1), 0L, 1, invalid(bad_row_code_message)),
    "decode rows list, k 0" = DR(list(NULL), 0L, 1, k_error("0")),
    "decode rows list code NULL" = DR(list(charToRaw("CB"), NULL), 2L, 3, invalid(code_na_message(2))),
    "decode rows list code not raw" = DR(list(charToRaw("CB"), "CB"), 2L, 3, invalid(code_not_raw_message(2))),
    "decode rows list code length" = DR(list(charToRaw("CB"), raw(1)), 2L, 3, invalid(row_code_length_message(2, 1, 3, 2))),
    "decode rows list byte out of range" = DR(bad_list, 3L, 10L, invalid(row_byte_range_message(4, 0x43, 250, 1))),
    "decode rows k 0, no codes" = DR(character(0), 0L, 1, k_error("0")),
    "decode rows code NA" = DR(c("CB", NA), 2L, 3, invalid(code_na_message(2))),
    "decode rows code length" = DR(c("CB", "B"), 2L, 3, invalid(row_code_length_message(2, 1, 3, 2))),
    "decode rows byte out of range" = DR(c("CB", "BC"), 2L, 3, invalid(row_byte_range_message(2, 0x43, 2, 1))),
    "decode rows raw byte out of range" = DR(matrix(as.raw(c(0x41, 0x41, 0x41, 0x43)), 2), 2L, 3,
      invalid(row_byte_range_message(2, 0x43, 2, 1))
    ),
    "decode rows allocation failure" = DR(matrix(as.raw(0x41), 2097152, 1), .Machine$integer.max, .Machine$integer.max,
      no_memory[c("class", "message")],
      slow = TRUE
    ),
    "decode rows list allocation failure" = DR(rep(list(as.raw(0x41)), 2097152), .Machine$integer.max,
      .Machine$integer.max, no_memory[c("class", "message")],
      slow = TRUE
    ),

    # row patterns: the data frame made whole (counts, codes, cells, names
    # through make.unique()), the table grown, and every error in its order
    "patterns, few, k = 3" = P(few, 3L, V(row_patterns_reference(few, 3L))),
    "patterns, many, k = 1" = P(many, 1L, V(row_patterns_reference(many, 1L))),
    "patterns, hashed, k = 1" = P(wide, 1L, V(row_patterns_reference(wide, 1L))),
    "patterns, hashed, k = 3" = P(wide, 3L, V(row_patterns_reference(wide, 3L))),
    "patterns, double, k = 2" = P(matrix(c(0, 2.5, NaN, NA, -1, 1), 2), 2L,
      V(row_patterns_reference(matrix(c(0, 2.5, NaN, NA, -1, 1), 2), 2L))
    ),
    "patterns, ALTREP-made integer" = P(compact, 2L, V(row_patterns_reference(compact_plain, 2L))),
    "patterns, no rows" = P(matrix(TRUE, 0, 3), 2L, V(row_patterns_reference(matrix(TRUE, 0, 3), 2L))),
    "patterns, no columns" = P(matrix(TRUE, 2, 0), 1L, V(row_patterns_reference(matrix(TRUE, 2, 0), 1L))),
    "patterns zero byte" = P(rbind(TRUE, c(TRUE, FALSE, rep(TRUE, 6))), 8L,
      cpp_error("std::range_error", row_zero_byte_message(1, 2))
    ),
    "patterns k character, before x" = P(list(), "1", not_type("character", "integer")),
    "patterns x a vector" = P(TRUE, 9L, invalid(not_matrix_message)),
    "patterns k 0, no rows" = P(matrix(TRUE, 0, 3), 0L, k_error("0")),
    "patterns k 9" = P(named, 9L, invalid(pattern_big_k_message(9))),
    "patterns k imaginary, warn = 2" = P(named, 1 + 1i, from_warning("imaginary parts discarded in coercion"),
      options = list(warn = 2)
    ),
    "patterns raw, few, k = 3" = PR(few, 3L, V(row_patterns_reference(few, 3L, raw = TRUE))),
    "patterns raw, many, k = 1" = PR(many, 1L, V(row_patterns_reference(many, 1L, raw = TRUE))),
    "patterns raw, hashed, k = 3" = PR(wide, 3L, V(row_patterns_reference(wide, 3L, raw = TRUE))),
    "patterns raw zero byte" = PR(matrix(c(TRUE, FALSE, rep(TRUE, 6)), 1), 8L,
      V(row_patterns_reference(matrix(c(TRUE, FALSE, rep(TRUE, 6)), 1), 8L, raw = TRUE))
    ),
    "patterns raw, no columns" = PR(matrix(TRUE, 2, 0), 1L, V(row_patterns_reference(matrix(TRUE, 2, 0), 1L, raw = TRUE))),
    "patterns raw k 100" = PR(matrix(TRUE, 0, 0), 100L, invalid(pattern_big_k_message(100))),

    # missing-data patterns: each way a column is read, both counting
    # paths, the names of spread columns, and every error in its order
    "na patterns, every kind, k = 3" = N(kinds, 3L, V(row_patterns_reference(is.na(kinds), 3L))),
    "na patterns, hashed, k = 2" = N(wide_df, 2L, V(row_patterns_reference(is.na(wide_df), 2L))),
    "na patterns, a character matrix" = N(letters_na, 1L, V(row_patterns_reference(is.na(letters_na), 1L))),
    "na patterns, no columns" = N(kinds[, 0], 5L, V(row_patterns_reference(is.na(kinds[, 0]), 5L))),
    "na patterns zero byte" = N(data.frame(t(c(NA, 1, rep(NA, 6)))), 8L,
      cpp_error("std::range_error", row_zero_byte_message(1, 1))
    ),
    "na patterns k character, before data" = N(list(), "1", not_type("character", "integer")),
    "na patterns data a vector" = N(1:3, 9L, invalid(not_data_message)),
    "na patterns k 9" = N(kinds, 9L, invalid(pattern_big_k_message(9))),
    "na patterns, a column's is.na() too short" = N(short_na, 2L, invalid(column_na_message('column "b"', 3))),
    "na patterns raw, every kind, k = 8" = NR(kinds, 8L, V(row_patterns_reference(is.na(kinds), 8L, raw = TRUE))),
    "na patterns raw, hashed, k = 1" = NR(wide_df, 1L, V(row_patterns_reference(is.na(wide_df), 1L, raw = TRUE))),

    # the query: the list conversion
    "objs list" = Q(list(on, off, on), V(c(TRUE, FALSE, TRUE))),
    "objs long list" = Q(hundred, V(rep(c(TRUE, FALSE), 50))),
    "objs named list" = Q(list(a = on, b = off), V(c(TRUE, FALSE))),
    "objs NULL" = Q(NULL, V(logical(0))),
    "objs environment" = Q(list2env(list(only = off)), V(FALSE)),
    "objs pairlist" = Q(as.pairlist(list(on, off)), V(c(TRUE, FALSE))),
    "objs double, global isActive" = Q(c(1, 1), V(c(TRUE, TRUE)),
      setup = function() assign("isActive", function() TRUE, envir = globalenv()),
      teardown = function() rm("isActive", envir = globalenv())
    ),
    "objs call, quoted" = Q(quote(stop("the call ran")), invalid_env),
    "objs symbol" = Q(as.name("velotarpin_unbound"), invalid_env),
    "objs external pointer" = Q(new("externalptr"), r_error("cannot coerce type 'externalptr' to vector of type 'list'")),
    "objs classed, method gives a list" = Q(structure(1, class = "velotarpin_listed"), V(c(TRUE, FALSE)),
      setup = function() {
        registerS3method("as.list", "velotarpin_listed", function(x, ...) {
          structure(list(on, off), class = "velotarpin_listlike")
        })
      }
    ),
    "objs classed, still no list" = Q(structure(1, class = "velotarpin_odd"), not_type("double", "list"),
      setup = function() {
        registerS3method("as.list", "velotarpin_odd", function(x, ...) structure(1, class = "velotarpin_odd"))
      }
    ),
    # The first as.list() result is no list, so it is converted once more:
    # nothing but the native code holds it meanwhile. 40 doubles are more than
    # R's small-vector pages take, so once collected the vector's memory goes
    # back to malloc, which writes its own links over the header (its type
    # and attributes); the second as.list() then checks the whole value
    # (type, attributes, length, contents) without making another vector of
    # that size, which malloc could hand the same block. Whether a collection
    # frees the value before the second call depends on the allocations
    # around the call: here the first collection after the first call still
    # finds it reachable, so a build without the protection can pass every
    # run; test-check-active-gc.R runs the same case through check_active()
    # in a fresh session, where it cannot. The allocator reuses blocks in
    # turn, so the case is run 50 times.
    # Compiled beforehand, so that the byte compiler does not run under
    # torture.
    "objs as.list gives a fresh non-list" = Q(2, V(logical(0)),
      times = 50L,
      setup = function() {
        assign("as.list", compiler::cmpfun(function(x, ...) {
          if (identical(x, 2)) {
            return(rep(1, 40))
          }
          if (!(is.double(x) && is.null(attributes(x)) && length(x) == 40L && sum(x) == 40)) {
            stop("the first as.list() result was lost")
          }
          list()
        }), envir = globalenv())
      },
      teardown = function() rm("as.list", envir = globalenv())
    ),
    "objs as.list error" = Q(structure(1, class = "velotarpin_broken"), r_error("as.list refused"),
      setup = function() {
        registerS3method("as.list", "velotarpin_broken", function(x, ...) stop("as.list refused"))
      }
    ),
    # the query: as.environment() of the elements
    "element named list" = Q(list(list(isActive = function() 1L)), V(TRUE)),
    "element symbol" = Q(list(as.name("on")), invalid_env),
    "element call" = Q(list(quote(stop("the element ran"))), invalid_env),
    "element search position" = Q(list(1), V(FALSE),
      setup = function() assign("isActive", function() FALSE, envir = globalenv()),
      teardown = function() rm("isActive", envir = globalenv())
    ),
    "element package name" = Q(list("package:base"), not_fun("NULL")),
    "element bad position" = Q(list(99999), r_error("invalid 'pos' argument")),
    "as.environment returns a number" = Q(list(list(isActive = function() TRUE)), not_env("list"),
      setup = function() assign("as.environment", function(x) 1, envir = globalenv()),
      teardown = function() rm("as.environment", envir = globalenv())
    ),
    # An environment that as.environment() makes afresh is held by the query
    # alone while its isActive, an active binding, runs R code that
    # allocates (the method it returns is made afresh too).
    "as.environment gives a fresh environment, isActive an active binding" = Q(
      list(structure(list(), class = "velotarpin_fresh_env")), V(TRUE),
      setup = function() {
        registerS3method("as.environment", "velotarpin_fresh_env", function(x) {
          active_binding_object(function() function() TRUE)
        })
      }
    ),
    # the query: the lookup
    "lookup delayed" = Q_fresh(function() list(delayed_object(function() TRUE)), V(TRUE)),
    "lookup delayed, failing" = Q_fresh(function() list(delayed_object(stop("promise failed"))), r_error("promise failed")),
    "lookup active binding" = Q(list(active_binding_object(function() function() FALSE)), V(FALSE)),
    "lookup active binding, failing" = Q(list(active_binding_object(function() stop("binding failed"))), r_error("binding failed")),
    "lookup missing" = Q(list(on, bare), not_fun("NULL")),
    "lookup enclosing only" = Q(list(inherits_only), not_fun("NULL")),
    "lookup not a function" = Q(list(method_object(42)), not_fun("double")),
    "lookup builtin" = Q(list(method_object(base::interactive)), V(FALSE)),
    # the query: every accepted result type, and the refused ones
    "result logical NA" = Q(list(method_object(function() NA)), V(TRUE)),
    "result integer" = Q(list(method_object(function() 0L), method_object(function() -7L), method_object(function() NA_integer_)), V(c(FALSE, TRUE, TRUE))),
    "result double" = Q(list(method_object(function() 0), method_object(function() 2.5), method_object(function() NaN), method_object(function() NA_real_)), V(c(FALSE, TRUE, TRUE, TRUE))),
    "result complex" = Q(list(method_object(function() 0i), method_object(function() 1i), method_object(function() NA_complex_)), V(c(FALSE, TRUE, TRUE))),
    "result raw" = Q(list(method_object(function() as.raw(0)), method_object(function() as.raw(9))), V(c(FALSE, TRUE))),
    "result compact sequence" = Q(list(method_object(function() 0:0), method_object(function() 2:2)), V(c(FALSE, TRUE))),
    "result with attributes" = Q(list(method_object(function() c(a = TRUE))), V(TRUE)),
    "result too long" = Q(list(on, method_object(function() c(TRUE, FALSE))), extent(2)),
    "result empty" = Q(list(method_object(function() logical(0))), extent(0)),
    "result NULL" = Q(list(method_object(function() NULL)), extent(0)),
    "result character" = Q(list(method_object(function() "TRUE")), not_type("character", "logical")),
    "result list" = Q(list(method_object(function() list(TRUE))), not_type("list", "logical")),
    # the query: failures inside methods
    "method error" = Q(list(on, method_object(function() stop("method failed"))), r_error("method failed")),
    "method custom error" = Q(list(method_object(function() stop(custom_error))), r_error("a custom error", "velotarpin_error")),
    "method signal caught outside" = Q(list(method_object(function() {
      signalCondition(custom_signal)
      TRUE
    })), r_error("a custom signal", "velotarpin_signal")),
    "method warning caught outside" = Q(list(method_object(function() {
      warning("method warned")
      TRUE
    })), r_error("method warned", "simpleWarning"), catch_warning = TRUE),
    "method warning, warn = 2" = Q(list(method_object(function() {
      warning("method warned")
      TRUE
    })), r_error("(converted from warning) method warned"), options = list(warn = 2)),
    "method restart" = Q(list(on, method_object(function() invokeRestart("velotarpin_restart", 7L))), list(restart = 7L)),
    "method wrong arity" = Q(list(method_object(needs_arg)), r_error('argument "x" is missing, with no default', needs_arg_class)),
    # nested calls
    "nested, succeeding" = Q(list(method_object(function() {
      inner <- check_active(list(on, off))
      code <- compress_logical(c(TRUE, FALSE), 1L)
      identical(inner, c(TRUE, FALSE)) && identical(code, "BA")
    })), V(TRUE)),
    "nested, inner failure caught" = Q(list(method_object(function() {
      a <- tryCatch(compress_logical(TRUE, 0L), error = function(e) class(e)[[1]])
      b <- tryCatch(check_active(list(bare)), error = function(e) class(e)[[1]])
      identical(c(a, b), c("std::invalid_argument", "Rcpp::not_compatible"))
    })), V(TRUE)),
    "nested, inner failure passes out" = Q(list(method_object(function() check_active(list(method_object(function() "no"))))), not_type("character", "logical")),
    "nested, inner R error passes out" = Q(list(method_object(function() check_active(list(method_object(function() stop("deep")))))), r_error("deep")),
    "nested, inner restart" = Q(list(method_object(function() check_active(list(method_object(function() invokeRestart("velotarpin_restart", "deep")))))), list(restart = "deep"))
  )
  cases <- Filter(Negate(is.null), cases)
  # Every routine of the routine table has its cases here, each with the
  # routine's arguments.
  routines <- vapply(cases, `[[`, "", "routine")
  stop_on_routine_gaps("the torture table (tests/testthat/helper-torture-cases.R)",
    missing = c(
      setdiff(native_routines()$routine, routines),
      unique(routines[vapply(cases, function(case) {
        case$routine %in% native_routines()$routine && !is.function(case$args) &&
          length(case$args) != length(routine_args(case$routine))
      }, NA)])
    ),
    fix = "give torture_cases() a constructor for it that takes its arguments, and its cases"
  )
  cases
}
