# Runs both .Call routines under gctorture(TRUE), which collects garbage at
# every allocation: an R object that native code uses without protecting it is
# then freed and its memory handed to the next allocation at once, so a missing
# protection shows up as a wrong result, a wrong error or a crash instead of
# once in a blue moon.
#
# Only the .Call itself (with the R code it runs: conversions, methods,
# handlers) is tortured; cases are built and results compared with the
# collector back to normal, so the run takes seconds, not hours. Each case is
# run tortured first -- so the very first call of each routine, which fills
# its function-local statics, is tortured too -- and then untortured, and both
# outcomes must equal the case's expected one.
#
# Usage: R_LIBS=<library with velotarpin> Rscript --vanilla tools/gctorture.R [--plain]
# Prints one line per mismatch and the verdict; exits non-zero on a mismatch.
# --plain runs every case once, untortured, against its expectation: the
# same every-path cases for tools whose own overhead makes torture too slow
# (valgrind).

suppressPackageStartupMessages(library(velotarpin))

compress <- velotarpin:::`_velotarpin_compress_logical_cpp`
query <- velotarpin:::`_velotarpin_check_active`

nc_classes <- c("Rcpp::not_compatible", "C++Error", "error", "condition")

# The outcome of one call as a plain comparable value: its value, or what
# stopped it (an error's classes, message and call; a restart; a caught
# custom condition or warning).
outcome <- function(routine, args, torture, catch_warning) {
  call <- function() {
    if (torture) gctorture(TRUE)
    value <- if (length(args) == 1L) {
      .Call(routine, args[[1L]])
    } else {
      .Call(routine, args[[1L]], args[[2L]])
    }
    gctorture(FALSE)
    list(value = value)
  }
  # A warning handler takes a warning before options(warn = 2) can turn it
  # into an error, so only the cases about catching warnings have one.
  run <- if (catch_warning) {
    function() {
      tryCatch(call(), warning = function(w) {
        gctorture(FALSE)
        list(warning = conditionMessage(w))
      })
    }
  } else {
    call
  }
  # Every exit path switches the collector back first, so the handlers and
  # the comparison run untortured.
  withRestarts(
    tryCatch(run(),
      error = function(e) {
        gctorture(FALSE)
        list(
          class = class(e), message = conditionMessage(e),
          call = deparse(conditionCall(e))
        )
      },
      velotarpin_signal = function(s) {
        gctorture(FALSE)
        list(signal = conditionMessage(s))
      }
    ),
    velotarpin_restart = function(v) {
      gctorture(FALSE)
      list(restart = v)
    }
  )
}

# Does `got` agree with the case's expectation? A value must be identical; an
# error must have the expected classes (the first one at least) and message;
# a restart, signal or warning must carry the expected payload.
matches <- function(got, expect) {
  if (!is.null(expect$class)) {
    is.null(got$value) && !is.null(got$class) &&
      identical(got$class[seq_along(expect$class)], expect$class) &&
      identical(got$message, expect$message)
  } else {
    identical(got[names(expect)], expect) && length(got) == length(expect)
  }
}

# ---- objects the cases use -------------------------------------------------

obj <- function(method) {
  e <- new.env(parent = emptyenv())
  e$isActive <- method
  e
}
on <- obj(function() TRUE)
off <- obj(function() FALSE)

with_delayed <- function(expr) {
  e <- new.env(parent = emptyenv())
  delayedAssign("isActive", expr, assign.env = e)
  e
}
with_active <- function(fun) {
  e <- new.env(parent = emptyenv())
  makeActiveBinding("isActive", fun, e)
  e
}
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

err <- function(message, class = "Rcpp::not_compatible") {
  list(class = class, message = message)
}
not_env <- function(type) {
  err(sprintf("Cannot convert object to an environment: [type=%s; target=ENVSXP].", type))
}
not_fun <- function(type) {
  err(sprintf(paste0(
    "Cannot convert object to a function: [type=%s; target=CLOSXP, ",
    "SPECIALSXP, or BUILTINSXP]."
  ), type))
}
not_type <- function(type, target) {
  err(sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target))
}
extent <- function(n) err(sprintf("Expecting a single value: [extent=%d].", n))
k_error <- function(k) {
  err(sprintf("Chunk size k must be at least 1, not %s.", k), "std::invalid_argument")
}

set.seed(20240611)
long_x <- sample(c(TRUE, FALSE, NA), 3001, replace = TRUE)
long_code <- function(x, k) {
  # Built from the definition: each chunk read as a binary number, first
  # element most significant, NA as 0, the byte 65 plus it modulo 256.
  bits <- as.integer(!is.na(x) & x)
  starts <- seq(1, length(bits), by = k)
  codes <- vapply(starts, function(s) {
    chunk <- bits[s:min(s + k - 1, length(bits))]
    (65 + sum(chunk * 2^(rev(seq_along(chunk)) - 1)) %% 256) %% 256
  }, numeric(1))
  rawToChar(as.raw(codes))
}
hundred <- rep(list(on, off), 50)

# ---- the cases -------------------------------------------------------------
# Each: routine, args, expect, and optionally setup/teardown (run untortured),
# options (set around both runs) and catch_warning. `args` may be a function
# that builds them, for objects that a call changes (a forced promise).

C <- function(x, k, expect, ...) list(routine = compress, args = list(x, k), expect = expect, ...)
Q <- function(objs, expect, ...) list(routine = query, args = list(objs), expect = expect, ...)
# The same, with `objs` built afresh by `make()` for each run.
Q_fresh <- function(make, expect, ...) {
  list(routine = query, args = function() list(make()), expect = expect, ...)
}
V <- function(v) list(value = v)

cases <- list(
  # compression: x as it is and through each coercion
  "x logical" = C(c(TRUE, FALSE, TRUE), 1L, V("BAB")),
  "x logical, attributes" = C(structure(c(TRUE, TRUE), names = c("a", "b"), extra = 1), 2L, V("D")),
  "x integer" = C(c(1L, 0L, NA, 5L), 2L, V("CB")),
  "x double" = C(c(0, 2.5, NaN, NA, -1), 2L, V("BAB")),
  "x complex" = C(c(0i, 1 + 0i, 0 + 1i), 1L, V("ABB")),
  "x raw" = C(as.raw(c(0, 1, 255)), 3L, V("D")),
  "x long, k = 5" = C(long_x, 5L, V(long_code(long_x, 5))),
  "x long double" = C(as.numeric(long_x), 3L, V(long_code(long_x, 3))),
  "x long, k = 40" = C(long_x[1:2400], 40L, V(long_code(long_x[1:2400], 40))),
  # ALTREP vectors: a compact sequence is coerced, a wrapper around a logical
  # vector is read through its data pointer.
  "x compact sequence" = C(0:299, 3L, V(paste0("D", strrep("H", 99)))),
  "x wrapper" = C(.Internal(wrap_meta(c(TRUE, FALSE, TRUE), 0L, 0L)), 3L, V("F")),
  "x empty, k NA" = C(logical(0), NA_integer_, V("")),
  "x NULL" = C(NULL, 1L, not_type("NULL", "logical")),
  "x list" = C(list(TRUE), 1L, not_type("list", "logical")),
  "x character" = C("TRUE", 1L, not_type("character", "logical")),
  "x function" = C(identity, 1L, not_type("closure", "logical")),
  # k through each coercion, and refused
  "k double" = C(c(TRUE, TRUE, FALSE), 2.9, V("DA")),
  "k logical" = C(c(TRUE, FALSE), TRUE, V("BA")),
  "k complex" = C(c(TRUE, FALSE, TRUE), 3 + 0i, V("F")),
  "k raw" = C(c(TRUE, FALSE, TRUE), as.raw(3), V("F")),
  "k compact sequence" = C(c(TRUE, FALSE, TRUE), 3:3, V("F")),
  "k NA" = C(TRUE, NA, err("Chunk size k must be at least 1, not NA.", "std::invalid_argument")),
  "k 0" = C(TRUE, 0L, k_error("0")),
  "k negative double" = C(TRUE, -3.5, k_error("-3")),
  "k too long" = C(TRUE, c(1L, 2L), extent(2)),
  "k NULL" = C(TRUE, NULL, extent(0)),
  "k character" = C(TRUE, "1", not_type("character", "integer")),
  "k list" = C(TRUE, list(1L), not_type("list", "integer")),
  "k error wins over x" = C(NULL, "1", not_type("character", "integer")),
  "k out of range, warn = 2" = C(TRUE, 3e9, list(
    class = "simpleError",
    message = "(converted from warning) NAs introduced by coercion to integer range"
  ), options = list(warn = 2)),
  "k imaginary, warn = 2" = C(TRUE, 2 + 1i, list(
    class = "simpleError",
    message = "(converted from warning) imaginary parts discarded in coercion"
  ), options = list(warn = 2)),
  # the result string: high bytes, and the zero byte refused
  "high bytes, k = 7" = C(rep(TRUE, 7), 7L, V(rawToChar(as.raw(0xC0)))),
  "high bytes, k = 6" = C(rep(c(TRUE, FALSE, TRUE), 4), 6L, V(rawToChar(as.raw(c(0x6E, 0x6E))))),
  "zero byte" = C(c(TRUE, FALSE, rep(TRUE, 6)), 8L, err(paste(
    "Chunk 1 encodes as a zero byte, which an R string cannot hold",
    "(chunk sizes of 8 or more can produce one)."
  ), "std::range_error")),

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
  "objs call, quoted" = Q(quote(stop("the call ran")), err(
    "invalid object for 'as.environment'", "simpleError"
  )),
  "objs symbol" = Q(as.name("velotarpin_unbound"), err(
    "invalid object for 'as.environment'", "simpleError"
  )),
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
  "objs as.list error" = Q(structure(1, class = "velotarpin_broken"), err("as.list refused", "simpleError"),
    setup = function() {
      registerS3method("as.list", "velotarpin_broken", function(x, ...) stop("as.list refused"))
    }
  ),
  # the query: as.environment() of the elements
  "element named list" = Q(list(list(isActive = function() 1L)), V(TRUE)),
  "element symbol" = Q(list(as.name("on")), err("invalid object for 'as.environment'", "simpleError")),
  "element call" = Q(list(quote(stop("the element ran"))), err("invalid object for 'as.environment'", "simpleError")),
  "element search position" = Q(list(1), V(FALSE),
    setup = function() assign("isActive", function() FALSE, envir = globalenv()),
    teardown = function() rm("isActive", envir = globalenv())
  ),
  "element package name" = Q(list("package:base"), not_fun("NULL")),
  "element bad position" = Q(list(99999), err("invalid 'pos' argument", "simpleError")),
  "as.environment returns a number" = Q(list(list(isActive = function() TRUE)), not_env("list"),
    setup = function() assign("as.environment", function(x) 1, envir = globalenv()),
    teardown = function() rm("as.environment", envir = globalenv())
  ),
  # the query: the lookup
  "lookup delayed" = Q_fresh(function() list(with_delayed(function() TRUE)), V(TRUE)),
  "lookup delayed, failing" = Q_fresh(function() list(with_delayed(stop("promise failed"))), err("promise failed", "simpleError")),
  "lookup active binding" = Q(list(with_active(function() function() FALSE)), V(FALSE)),
  "lookup active binding, failing" = Q(list(with_active(function() stop("binding failed"))), err("binding failed", "simpleError")),
  "lookup missing" = Q(list(on, bare), not_fun("NULL")),
  "lookup enclosing only" = Q(list(inherits_only), not_fun("NULL")),
  "lookup not a function" = Q(list(obj(42)), not_fun("double")),
  "lookup builtin" = Q(list(obj(base::interactive)), V(FALSE)),
  # the query: every accepted result type, and the refused ones
  "result logical NA" = Q(list(obj(function() NA)), V(TRUE)),
  "result integer" = Q(list(obj(function() 0L), obj(function() -7L), obj(function() NA_integer_)), V(c(FALSE, TRUE, TRUE))),
  "result double" = Q(list(obj(function() 0), obj(function() 2.5), obj(function() NaN), obj(function() NA_real_)), V(c(FALSE, TRUE, TRUE, TRUE))),
  "result complex" = Q(list(obj(function() 0i), obj(function() 1i), obj(function() NA_complex_)), V(c(FALSE, TRUE, TRUE))),
  "result raw" = Q(list(obj(function() as.raw(0)), obj(function() as.raw(9))), V(c(FALSE, TRUE))),
  "result compact sequence" = Q(list(obj(function() 0:0), obj(function() 2:2)), V(c(FALSE, TRUE))),
  "result with attributes" = Q(list(obj(function() c(a = TRUE))), V(TRUE)),
  "result too long" = Q(list(on, obj(function() c(TRUE, FALSE))), extent(2)),
  "result empty" = Q(list(obj(function() logical(0))), extent(0)),
  "result NULL" = Q(list(obj(function() NULL)), extent(0)),
  "result character" = Q(list(obj(function() "TRUE")), not_type("character", "logical")),
  "result list" = Q(list(obj(function() list(TRUE))), not_type("list", "logical")),
  # the query: failures inside methods
  "method error" = Q(list(on, obj(function() stop("method failed"))), err("method failed", "simpleError")),
  "method custom error" = Q(list(obj(function() stop(custom_error))), err("a custom error", "velotarpin_error")),
  "method signal caught outside" = Q(list(obj(function() {
    signalCondition(custom_signal)
    TRUE
  })), list(signal = "a custom signal")),
  "method warning caught outside" = Q(list(obj(function() {
    warning("method warned")
    TRUE
  })), list(warning = "method warned"), catch_warning = TRUE),
  "method warning, warn = 2" = Q(list(obj(function() {
    warning("method warned")
    TRUE
  })), err("(converted from warning) method warned", "simpleError"), options = list(warn = 2)),
  "method restart" = Q(list(on, obj(function() invokeRestart("velotarpin_restart", 7L))), list(restart = 7L)),
  "method wrong arity" = Q(list(obj(needs_arg)), err('argument "x" is missing, with no default', needs_arg_class)),
  # nested calls
  "nested, succeeding" = Q(list(obj(function() {
    inner <- check_active(list(on, off))
    code <- compress_logical(c(TRUE, FALSE), 1L)
    identical(inner, c(TRUE, FALSE)) && identical(code, "BA")
  })), V(TRUE)),
  "nested, inner failure caught" = Q(list(obj(function() {
    a <- tryCatch(compress_logical(TRUE, 0L), error = function(e) class(e)[[1]])
    b <- tryCatch(check_active(list(bare)), error = function(e) class(e)[[1]])
    identical(c(a, b), c("std::invalid_argument", "Rcpp::not_compatible"))
  })), V(TRUE)),
  "nested, inner failure passes out" = Q(list(obj(function() check_active(list(obj(function() "no"))))), not_type("character", "logical")),
  "nested, inner R error passes out" = Q(list(obj(function() check_active(list(obj(function() stop("deep")))))), err("deep", "simpleError")),
  "nested, inner restart" = Q(list(obj(function() check_active(list(obj(function() invokeRestart("velotarpin_restart", "deep")))))), list(restart = "deep"))
)

# ---- the run ---------------------------------------------------------------

run_case <- function(case, torture) {
  if (!is.null(case$setup)) case$setup()
  if (!is.null(case$teardown)) on.exit(case$teardown())
  old <- options(case$options)
  on.exit(options(old), add = TRUE)
  args <- if (is.function(case$args)) case$args() else case$args
  outcome(case$routine, args, torture, isTRUE(case$catch_warning))
}

plain_only <- "--plain" %in% commandArgs(trailingOnly = TRUE)
tool <- if (plain_only) "cases" else "gctorture"

mismatches <- 0L
started <- proc.time()[["elapsed"]]
for (label in names(cases)) {
  case <- cases[[label]]
  if (plain_only) {
    tortured <- plain <- run_case(case, FALSE)
  } else {
    tortured <- run_case(case, TRUE)
    plain <- run_case(case, FALSE)
  }
  ok <- matches(tortured, case$expect) && matches(plain, case$expect)
  # The call carried by an error must not differ either.
  ok <- ok && identical(tortured, plain)
  if (!ok) {
    mismatches <- mismatches + 1L
    cat(sprintf("MISMATCH %s\n", label))
    cat("  expected: ", deparse(case$expect), "\n", sep = "")
    cat("  tortured: ", deparse(tortured), "\n", sep = "")
    cat("  plain:    ", deparse(plain), "\n", sep = "")
  }
}
gctorture(FALSE)
elapsed <- proc.time()[["elapsed"]] - started

if (mismatches > 0L) {
  cat(sprintf("%s: FAILED (%d of %d cases mismatched)\n", tool, mismatches, length(cases)))
  quit(status = 1)
}
cat(sprintf(
  "%s: OK (%d cases, %s, all as expected, %.0f s)\n",
  tool, length(cases), if (plain_only) "each run plain" else "each tortured and plain", elapsed
))
