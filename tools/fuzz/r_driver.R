# Seeded random driver for every routine at the R level. Run by
# tools/fuzz/run-r.sh in a subprocess of its own, so that a crash or a hang
# shows as a failure of that process.
#
# Every call gets random arguments of every kind R lets one build (atomic
# vectors with odd values, attributes and classes, lists, pairlists,
# expression vectors, symbols, calls, closures, primitives, byte code, `...`,
# environments with odd bindings, S4 and reference-class objects, external
# pointers, factors, data frames) and runs under a random set of handlers
# (error, warning and custom-condition catchers, restarts, options(warn = 2)).
# Each call must either return a result of the right shape or leave through
# an R condition; the session must stay sound: no data ever runs as code, a
# method always sees the global environment as its caller, the inputs are
# untouched, and normal calls keep giving the right answers.
#
# Raw compression and decompression get the same arguments and handlers,
# and codes of their own: random bytes (zero and >= 0x80 included) as raw
# vectors or as strings with any encoding mark, true codes with a byte
# changed or not, and values of every other type; n of every type and odd
# value. Their outcomes are checked against the models of the codes, the
# decoder's check order and its exact messages, and every code that k <= 8
# makes is read back to its vector.
#
# Environment: FUZZ_R_CALLS (calls in this run, required unless FUZZ_R_ONLY
# is given; tools/fuzz/run-r.sh sets it and states its default), FUZZ_R_SEED
# (default 1), FUZZ_R_ONLY (replay one call number), FUZZ_R_PROGRESS (file
# that holds the number of the call under way, for the crash report),
# FUZZ_R_GCTORTURE (collect at every allocation inside the calls). A finding
# names its seed and call; this replays and describes that call:
#   R_LIBS=<library> FUZZ_R_SEED=s FUZZ_R_ONLY=i Rscript --no-init-file tools/fuzz/r_driver.R

suppressPackageStartupMessages(library(velotarpin))
library(methods)
# The tests' helpers: the model of the codes, the condition values,
# outcome() and the object fixtures.
for (helper in Sys.glob("tests/testthat/helper-*.R")) sys.source(helper, envir = globalenv())

n_calls <- as.integer(Sys.getenv("FUZZ_R_CALLS", NA))
seed <- as.integer(Sys.getenv("FUZZ_R_SEED", "1"))
only <- as.integer(Sys.getenv("FUZZ_R_ONLY", "0"))
if (only == 0L && is.na(n_calls)) {
  stop("FUZZ_R_CALLS is not set: run tools/fuzz/run-r.sh, or give FUZZ_R_ONLY to replay one call", call. = FALSE)
}
progress <- Sys.getenv("FUZZ_R_PROGRESS", "")

# The kinds of call the loop below makes, each with the routines it calls,
# by the name its row in the routine table (tests/testthat/helper-routines.R,
# column fuzz) gives the routine here. A routine without a row, or with a
# name no kind calls, stops the driver before it starts.
kinds <- list(
  compress = "compress", raw = "compress_raw", decode = "decompress",
  rows = c("compress_rows", "compress_rows_raw"), rows_decode = "decompress_rows",
  patterns = c("row_patterns", "row_patterns_raw"), query = "query"
)
stop_on_routine_gaps("tools/fuzz/r_driver.R",
  missing = native_routines()$routine[!native_routines()$fuzz %in% unlist(kinds)],
  fix = "give it a kind of call in the driver's loop, and that kind's name for it in its row's column fuzz"
)

# FUZZ_R_GCTORTURE=1: a collection at every allocation while a routine runs
# (the methods it calls included), to find an object left unprotected. Slow:
# use a few hundred calls.
for (row in seq_len(nrow(native_routines()))) {
  caller <- routine_caller(native_routines()$routine[[row]])
  if (nzchar(Sys.getenv("FUZZ_R_GCTORTURE"))) caller <- tortured(caller)
  assign(native_routines()$fuzz[[row]], caller)
}
rm(row, caller)

# ---------------------------------------------------------------------------
# Traps: R code that must never run. A call or symbol handed over as data is
# quoted before conversion; a classed environment is used as it is, so its
# class's as.environment() method must not run.

fuzz <- new.env()
fuzz$trap_hits <- 0L
fuzz$bad_parent <- 0L
fuzz$as_list_mode <- "list"
fuzz$as_env_mode <- "env"

# The traps live on the search path, not in the global environment, so that
# as.list(globalenv()), which the driver may hand over too, does not spring
# them: evaluating the symbol `trap` or calling trap_call() counts a hit.
traps <- new.env()
traps$trap_call <- function(...) {
  fuzz$trap_hits <- fuzz$trap_hits + 1L
  TRUE
}
makeActiveBinding("trap", function() {
  fuzz$trap_hits <- fuzz$trap_hits + 1L
  globalenv()
}, traps)
# A classed environment is used as it is: its class's method must not run.
traps$as.environment.fuzz_env <- function(x) {
  fuzz$trap_hits <- fuzz$trap_hits + 1L
  globalenv()
}
attach(traps, name = "fuzz_traps", warn.conflicts = FALSE)
rm(traps)

# Calls built for method bodies name base R's functions by `::`, since a
# run may put a quote() of its own in the global environment.
ns_fun <- function(pkg, name) as.call(list(as.name("::"), as.name(pkg), as.name(name)))
quoted <- function(x) as.call(list(ns_fun("base", "quote"), x))

# ---------------------------------------------------------------------------
# Classes with methods that the conversions dispatch to. Their behaviour is
# switched per call through `fuzz`, so one class covers every outcome.

# An object that answers `value`; `.want` (hidden from as.list()) holds the
# answer the query must give for it.
good_env <- function(value = TRUE) {
  e <- active_object(value)
  e$.want <- !isFALSE(as.logical(value))
  e
}

as.list.fuzz_a <- function(x, ...) {
  switch(fuzz$as_list_mode,
    list = list(good_env(TRUE), good_env(FALSE)),
    empty = list(),
    null = NULL,
    env = good_env(TRUE), # not a list: converted once more
    number = 42, # not a list either
    stop_ = stop("as.list.fuzz_a refuses"),
    custom = stop(structure(class = c("fuzz_condition", "error", "condition"),
      list(message = "custom refusal", call = NULL))),
    restart = invokeRestart("fuzz_restart", "from as.list"),
    self = x # a classed atomic vector: as.list again, then refused
  )
}
as.environment.fuzz_a <- function(x) {
  switch(fuzz$as_env_mode,
    env = good_env(NA),
    list = list(isActive = function() TRUE), # not an environment: refused
    null = NULL,
    stop_ = stop("as.environment.fuzz_a refuses"),
    restart = invokeRestart("fuzz_restart", "from as.environment"),
    global = globalenv()
  )
}

setClass("FuzzS4", representation(x = "numeric"))
setClass("FuzzS4Env", contains = "environment")
setClass("FuzzS4Num", contains = "numeric")
setClass("FuzzS4List", contains = "list")
FuzzRC <- setRefClass("FuzzRC", fields = list(a = "numeric"), # nolint: object_name_linter.
  methods = list(isActive = function() TRUE))

# ---------------------------------------------------------------------------
# Random values.

pick <- function(xs) xs[[sample.int(length(xs), 1L)]]
chance <- function(p) runif(1) < p
rlen <- function() {
  r <- runif(1)
  if (r < 0.15) 0L else if (r < 0.6) sample.int(8L, 1L) else if (r < 0.95) sample.int(64L, 1L) else sample.int(2000L, 1L)
}

odd_doubles <- c(0, 1, -1, NA, NaN, Inf, -Inf, 2.9, -0, 0.5, 1e10, -1e10, 2^31, 2^31 - 1, -2^31, 1e-300, 191, 255)
odd_ints <- c(0L, 1L, -1L, NA, .Machine$integer.max, -.Machine$integer.max, 8L, 191L, 2L)
odd_strings <- c("a", "TRUE", "1", NA, "", "package:stats", "package:base", ".GlobalEnv",
  "\u00e9t\u00e9", "nonexistent", "package:velotarpin", "isActive")

atomic <- function(n = rlen()) {
  switch(sample.int(9L, 1L),
    # R's own ALTREP vectors: compact sequences, and strings deferred from
    # numbers, whose data the routines must reach through R's accessors.
    pick(list(seq_len(n), rev(seq_len(n)) - 1L, as.numeric(seq_len(n)) - 1)),
    as.character(seq_len(n)),
    sample(c(TRUE, FALSE, NA), n, TRUE),
    sample(c(TRUE, FALSE), n, TRUE),
    sample(odd_ints, n, TRUE),
    c(sample(odd_doubles, n, TRUE)),
    complex(real = sample(odd_doubles, n, TRUE), imaginary = sample(c(0, 0, 1, NA), n, TRUE)),
    as.raw(sample(0:255, n, TRUE)),
    sample(odd_strings, n, TRUE)
  )
}

decorate <- function(x) {
  if (is.null(x) || is.environment(x) || is.symbol(x) || is.primitive(x)) {
    return(x)
  }
  r <- runif(1)
  tryCatch(
    {
      if (r < 0.1) names(x) <- sprintf("n%d", seq_along(x))
      else if (r < 0.2) attr(x, "big") <- runif(1000)
      else if (r < 0.3) class(x) <- pick(list("fuzz_a", c("fuzz_b", "fuzz_a"), "foo", "factor", "integer64", "data.frame", "environment", "list"))
      else if (r < 0.35 && length(x) %% 2 == 0 && length(x) > 0) dim(x) <- c(2L, length(x) %/% 2L)
      else if (r < 0.4) attr(x, "odd") <- pick(list(NULL, globalenv(), base::quote(trap_call()), as.name("trap")))
      x
    },
    error = function(e) x
  )
}

# The body of an isActive method. The caller check (parent.frame() must be
# the global environment) belongs to methods only; a promise or a delayed
# binding forced during the lookup has no caller of that kind.
method_body <- function(depth, method = TRUE) {
  r <- sample.int(24L, 1L)
  if (!method && r == 16L) r <- 1L
  switch(r,
    TRUE, FALSE, NA,
    pick(list(0L, 3L, NA_integer_, 0, NaN, -0, 2.5, 0i, 1i, NA_complex_, as.raw(0), as.raw(7))),
    pick(list("TRUE", NULL, logical(0), c(TRUE, FALSE), list(TRUE), 1:3)),
    call("new.env"),
    call("function", NULL, TRUE),
    call("stop", "method error"),
    call("stop", call("structure", class = c("fuzz_condition", "error", "condition"),
      call("list", message = "custom method error", call = NULL))),
    call("{", call("warning", "method warning"), TRUE),
    call("{", call("signalCondition", call("structure", class = c("fuzz_signal", "condition"),
      call("list", message = "signal", call = NULL))), FALSE),
    call("invokeRestart", "fuzz_restart", "from a method"),
    call("{", call("message", "method message"), TRUE),
    call("any", call("query", call("fuzz_list", depth + 1L))),
    call("nchar", call("compress", call("fuzz_x"), call("fuzz_k"))),
    call("{", call("if", call("!", call("identical", call("parent.frame"), call("globalenv"))),
      call("<-", call("$", as.name("fuzz"), as.name("bad_parent")), 1L)), TRUE),
    call(">", call("runif", 1), 0.5),
    call("{", call("gc"), TRUE),
    quoted(call("trap_call")), # the call object as a value: not logical
    call("factor", "a"),
    call("matrix", TRUE),
    if (chance(0.3)) call("{", as.call(list(ns_fun("tools", "pskill"), call("Sys.getpid"), ns_fun("tools", "SIGINT"))), call("Sys.sleep", 0.002), TRUE) else TRUE,
    call("eval", quoted(call("break"))),
    call("sys.function")
  )
}

make_method <- function(depth) {
  f <- eval(call("function", NULL, method_body(depth)), globalenv())
  if (chance(0.1)) f <- compiler::cmpfun(f)
  f
}

primitives <- list(nargs, interactive, invisible, proc.time, gc.time, `(`, `if`, sum, Sys.time, environment)

fuzz_env <- function(depth) {
  parent <- pick(list(globalenv(), emptyenv(), baseenv(), new.env()))
  e <- switch(sample.int(4L, 1L),
    new.env(parent = parent),
    new.env(parent = parent),
    missing_method_object(), # the missing argument, bound in the frame
    # An unforced promise: the argument is never used inside.
    eval(as.call(list(function(isActive) environment(), method_body(depth, method = FALSE))), globalenv()) # nolint: object_name_linter.
  )
  # Frames made by calling a function already bind isActive (missing or a
  # promise); the rest get one of every kind of binding.
  if (!exists("isActive", envir = e, inherits = FALSE)) {
    switch(sample.int(9L, 1L),
      NULL, # no binding
      assign("isActive", make_method(depth), envir = e),
      assign("isActive", make_method(depth), envir = e),
      assign("isActive", make_method(depth), envir = e),
      assign("isActive", make_method(depth), envir = e),
      assign("isActive", pick(primitives), envir = e),
      assign("isActive", fuzz_value(depth + 1L), envir = e),
      makeActiveBinding("isActive", eval(call("function", NULL,
        pick(list(call("make_method", depth), call("stop", "active binding fails"), TRUE,
          call("invokeRestart", "fuzz_restart", "from an active binding"))))), e),
      eval(call("delayedAssign", "isActive",
        pick(list(call("make_method", depth), call("stop", "delayed binding fails"), 1L,
          call("invokeRestart", "fuzz_restart", "from a delayed binding"))),
        globalenv(), e))
    )
  }
  if (chance(0.02)) {
    # A method that asks its own object again, without end: R stops it with
    # a C stack or nesting error, which must unwind every level cleanly.
    f <- function() any(query(list(self)))
    environment(f) <- list2env(list(self = e), parent = globalenv())
    tryCatch(assign("isActive", f, envir = e), error = function(err) NULL)
  }
  if (chance(0.2)) e$other <- fuzz_value(depth + 1L)
  if (chance(0.1)) tryCatch(lockBinding("isActive", e), error = function(err) NULL)
  if (chance(0.1)) lockEnvironment(e, bindings = chance(0.5))
  if (chance(0.15)) class(e) <- "fuzz_env"
  if (chance(0.05)) attr(e, "big") <- runif(1000)
  e
}

fuzz_value <- function(depth = 0L) {
  if (depth > 3L) {
    return(atomic(sample.int(3L, 1L)))
  }
  r <- sample.int(34L, 1L)
  v <- switch(r,
    NULL,
    atomic(), atomic(), atomic(), atomic(),
    lapply(seq_len(rlen() %% 6L), function(i) fuzz_value(depth + 1L)),
    fuzz_list(depth),
    list(isActive = make_method(depth), x = 1),
    as.pairlist(list(a = fuzz_value(depth + 1L), b = 1)),
    expression(1 + 1, trap_call(), x),
    as.name(pick(c("x", "trap", "isActive", "T", "trap_call", "fuzz"))),
    # The empty symbol cannot sit in a variable without erroring when read,
    # so it travels inside a list or a pairlist.
    pick(list(list(base::quote(expr = )), as.pairlist(alist(a = , b = 1)))),
    call("trap_call", fuzz_value(depth + 1L)),
    base::quote(trap_call()$isActive),
    base::quote(y ~ trap_call(x)),
    make_method(depth),
    pick(primitives),
    .Internal(bodyCode(compiler::cmpfun(function() trap_call()))),
    (function(...) get("..."))(trap_call(), stop("a dots promise ran")),
    fuzz_env(depth), fuzz_env(depth), fuzz_env(depth),
    pick(list(globalenv(), emptyenv(), baseenv(), asNamespace("velotarpin"), topenv())),
    new("FuzzS4", x = runif(2)),
    new("FuzzS4Env"),
    new("FuzzS4Num", suppressWarnings(as.numeric(atomic(3L)))),
    new("FuzzS4List", list(good_env(TRUE))),
    FuzzRC$new(a = 1),
    pick(list(new("externalptr"), getNativeSymbolInfo("_velotarpin_check_active", "velotarpin")$address,
      getNativeSymbolInfo("_velotarpin_check_active", "velotarpin"))),
    factor(sample(c("a", "b", NA), rlen(), TRUE)),
    data.frame(a = seq_len(3), b = c(TRUE, NA, FALSE)),
    as.Date("2020-01-01") + seq_len(rlen()),
    matrix(sample(c(TRUE, FALSE, NA), 6, TRUE), 2),
    pick(list(1, 2, -1, 0, 1e10, length(search())))
  )
  if (chance(0.25)) v <- decorate(v)
  v
}

fuzz_list <- function(depth = 0L) {
  n <- if (depth > 1L) sample(0:2, 1L) else sample(0:6, 1L)
  # Mostly objects that answer, so that the walk gets past the first element
  # and into the methods of the odd ones.
  xs <- lapply(seq_len(n), function(i) {
    r <- runif(1)
    if (r < 0.55) good_env(pick(list(TRUE, FALSE, NA, 0L, 2.5, NaN, 0i, as.raw(1))))
    else if (r < 0.85) fuzz_env(depth + 1L)
    else fuzz_value(depth + 1L)
  })
  if (chance(0.2)) names(xs) <- sprintf("o%d", seq_len(n))
  if (chance(0.05)) xs <- c(xs, xs) # the same objects twice
  xs
}

fuzz_x <- function() {
  if (chance(0.6)) {
    x <- atomic()
    if (is.character(x)) x <- sample(c(TRUE, FALSE, NA), length(x), TRUE)
    if (chance(0.3)) x <- decorate(x)
    x
  } else {
    fuzz_value()
  }
}

fuzz_k <- function() {
  r <- runif(1)
  if (r < 0.5) sample(c(1:40, 2^(0:30), 2147483647), 1L)
  else if (r < 0.65) pick(list(2L, 2.9, TRUE, 8L, 9, as.raw(3), 3 + 0i, 1e9))
  else if (r < 0.85) pick(list(0L, -1L, NA, NA_integer_, NA_real_, 1e10, -1e10, 1 + 1i, Inf, NaN, "2", NULL, 1:2, list(1), FALSE, as.raw(0),
    factor("2"), structure(1e-323, class = "integer64")))
  else fuzz_value()
}

# ---------------------------------------------------------------------------
# What a compression must give, from the model of the codes, for the
# arguments whose conversion is simple to state (plain vectors): the code,
# or the class and message of its error, as outcome() puts them; NULL for
# the rest.

plain <- function(v) typeof(v) %in% c("logical", "integer", "double", "complex", "raw") && !isS4(v)
# k as the integer-scalar rule makes it, for a plain k of length 1; NA for a
# double out of the integer range, which the conversion refuses.
converted_k <- function(k) tryCatch(chunk_size_reference(k), error = function(e) NA_integer_)

expected_codes <- function(x, k, model = compress_reference) {
  if (!plain(x) || !plain(k) || length(k) != 1L) {
    return(NULL)
  }
  kk <- outcome(chunk_size_reference(k))
  if (is.list(kk)) {
    return(kk)
  }
  if (!is.null(stored_class(x))) {
    return(not_compatible(type_message(stored_class(x), "logical")))
  }
  lg <- as.logical(as.vector(unclass(x)))
  outcome(model(lg, kk))
}

# What a decompression must give, step by step in the decoder's order: an
# error as outcome() puts it, or list(n = , k = , bytes = ) for a code that
# decodes (the value is left to decode_reference(), which the caller runs
# only for a result of a sensible size). NULL where k is not plain.
expected_decoding <- function(code, k, n) {
  if (!plain(k)) {
    return(NULL)
  }
  if (length(k) != 1L) {
    return(not_compatible(extent_message(length(k))))
  }
  kk <- outcome(chunk_size_reference(k))
  if (is.list(kk)) {
    return(kk)
  }
  invalid <- function(message) cpp_error("std::invalid_argument", message)
  max_length <- 2^52
  nn <- if (is.null(n)) {
    -1
  } else if (typeof(n) %in% c("integer", "double") && length(n) == 1L && is.null(attr(n, "class")) &&
    !is.na(n) && n >= 0 && n <= max_length && n == floor(n)) {
    as.numeric(n)
  }
  if (is.null(nn)) {
    return(invalid(bad_n_message))
  }
  bytes <- if (is.raw(code)) {
    as.vector(code)
  } else if (typeof(code) == "character" && length(code) == 1L && !is.na(code)) {
    charToRaw(code)
  }
  if (is.null(bytes)) {
    return(invalid(bad_code_message))
  }
  len <- as.numeric(length(bytes))
  if (len == 0 && nn <= 0) {
    return(list(n = 0, k = kk, bytes = bytes))
  }
  if (is.na(kk) || kk < 1) {
    return(invalid(bad_k_message(if (is.na(kk)) "NA" else full(kk))))
  }
  if (nn < 0) {
    if (len > max_length %/% kk) {
      return(invalid(too_many_elements_message(len, kk)))
    }
    nn <- len * kk
  }
  if (len != nn %/% kk + (nn %% kk != 0)) {
    return(invalid(code_length_message(len, nn, kk)))
  }
  chunk <- rep(as.numeric(kk), len)
  chunk[len] <- nn - (len - 1) * kk
  value <- (as.integer(bytes) - 65L) %% 256L
  bad <- which(chunk < 8 & value >= 2^pmin(chunk, 8))
  if (length(bad)) {
    b <- bad[[1]]
    return(invalid(byte_range_message(b, as.integer(bytes[[b]]), chunk[[b]])))
  }
  list(n = nn, k = kk, bytes = bytes)
}

# Random arguments for decompression. Mostly small chunk sizes and a code
# that decodes, so that the calls get past the checks.
fuzz_decode_k <- function() {
  r <- runif(1)
  if (r < 0.8) sample.int(20L, 1L) else if (r < 0.92) sample(c(2^(0:30), 2147483647), 1L) else fuzz_k()
}

random_bytes <- function(n, zero = TRUE) as.raw(sample(if (zero) 0:255 else 1:255, n, TRUE))

fuzz_code <- function(k) {
  kk <- if (plain(k) && length(k) == 1L) converted_k(k) else NA
  true_code <- function() {
    x <- sample(c(TRUE, FALSE, NA), rlen(), TRUE)
    if (is.na(kk) || kk < 1) random_bytes(length(x) %% 7L) else codes_reference(x, kk)
  }
  as_string <- function(bytes) {
    bytes[bytes == as.raw(0)] <- as.raw(65)
    s <- rawToChar(bytes)
    Encoding(s) <- pick(c("unknown", "UTF-8", "latin1", "bytes"))
    s
  }
  r <- runif(1)
  code <- if (r < 0.3) {
    true_code()
  } else if (r < 0.45) {
    # a true code with one byte changed: decodes, or fails at that byte
    bytes <- true_code()
    if (length(bytes)) bytes[[sample.int(length(bytes), 1L)]] <- random_bytes(1L)
    bytes
  } else if (r < 0.6) {
    random_bytes(rlen())
  } else if (r < 0.8) {
    as_string(if (chance(0.5)) true_code() else random_bytes(rlen()))
  } else if (r < 0.95) {
    pick(list(NA_character_, character(0), c("A", "B"), "", raw(0), 65L, 65, list("A"), NULL,
      factor("A"), as.name("A"), charToRaw("A") == charToRaw("A")))
  } else {
    fuzz_value()
  }
  if (chance(0.1)) code <- decorate(code)
  code
}

# n: mostly the length a code of this size holds, else of every type and odd
# value.
fuzz_n <- function(code, k) {
  kk <- if (plain(k) && length(k) == 1L) converted_k(k) else NA
  len <- if (is.raw(code) || is.character(code) && length(code) == 1L && !is.na(code)) {
    length(if (is.raw(code)) code else charToRaw(code))
  } else {
    sample.int(5L, 1L)
  }
  fits <- if (!is.na(kk) && kk >= 1 && len > 0) {
    (len - 1) * kk + sample.int(min(kk, 1e6), 1L)
  } else {
    len
  }
  r <- runif(1)
  if (r < 0.25) {
    NULL
  } else if (r < 0.45) {
    as.numeric(fits)
  } else if (r < 0.6) {
    if (fits <= .Machine$integer.max) as.integer(fits) else fits
  } else if (r < 0.75) {
    fits + pick(list(-1, 1, 0.5, -0.5))
  } else if (r < 0.95) {
    pick(list(NA, TRUE, FALSE, NA_integer_, NA_real_, NaN, Inf, -Inf, 2^52, 2^52 + 2, 2^53, -1, -1L, 0, 0L,
      factor(fits), structure(fits, class = "difftime"), c(fits, fits), integer(0), as.character(fits),
      fits + 0i, list(fits), as.raw(1), c(n = fits)))
  } else {
    fuzz_value()
  }
}

# A short description of an argument, for replaying a finding
# (FUZZ_R_ONLY=<call>): types, classes, and what environments bind, without
# forcing or calling anything.
describe <- function(x, depth = 0L) {
  pad <- strrep("  ", depth)
  cls <- if (!is.null(oldClass(x))) paste0(" class=", paste(oldClass(x), collapse = "/")) else ""
  if (is.environment(x)) {
    names <- ls(x, all.names = TRUE, sorted = TRUE)
    cat(sprintf("%senvironment%s%s: %s\n", pad, cls, if (environmentIsLocked(x)) " (locked)" else "",
      paste(names, collapse = ", ")))
    if ("isActive" %in% names && depth < 4L) {
      if (bindingIsActive("isActive", x)) {
        cat(sprintf("%s  isActive: active binding %s\n", pad, paste(deparse(body(activeBindingFunction("isActive", x))), collapse = " ")))
      } else {
        v <- eval(call("substitute", as.name("isActive"), x))
        cat(sprintf("%s  isActive (unforced): %s\n", pad, paste(deparse(v), collapse = " ")))
      }
    }
  } else if (is.list(x) || is.pairlist(x) && !is.null(x)) {
    cat(sprintf("%s%s of %d%s\n", pad, typeof(x), length(x), cls))
    if (depth < 4L) for (e in as.list(unclass(x))) {
      if (missing(e)) cat(sprintf("%s  (the empty symbol)\n", pad)) else describe(e, depth + 1L)
    }
  } else if (is.function(x)) {
    cat(sprintf("%s%s%s: %s\n", pad, typeof(x), cls, paste(deparse(x), collapse = " ")))
  } else {
    cat(sprintf("%s%s%s: %s\n", pad, typeof(x), cls, paste(utils::head(deparse(unclass(x)), 3), collapse = " ")))
  }
}

# ---------------------------------------------------------------------------

findings <- character()
finding <- function(i, what) {
  findings <<- c(findings, sprintf("call %d: %s", i, what))
  cat(sprintf("FINDING call %d: %s\n", i, what))
}

sane <- function() {
  identical(compress_logical(c(TRUE, FALSE, TRUE), 2L), "CB") &&
    identical(check_active(list(good_env(TRUE), good_env(0L))), c(TRUE, FALSE))
}

# A deep copy of an argument that identical() compares by value (atomic
# vectors and lists of them), to show afterwards that the call left it alone.
saved_copy <- function(x) {
  by_value <- function(v) is.atomic(v) && !is.null(v) || is.list(v) && all(vapply(unclass(v), by_value, NA))
  if (by_value(x)) unserialize(serialize(x, NULL))
}

# Calls `f` under a random choice of handlers; returns the outcome kind and
# the value. `plain` is TRUE when nothing but an error can end the call early.
run_wrapped <- function(f) {
  mode <- sample.int(7L, 1L)
  out <- tryCatch(
    withRestarts(
      switch(mode,
        list("value", f()),
        tryCatch(list("value", f()), warning = function(w) list("warning", w)),
        withCallingHandlers(list("value", f()),
          warning = function(w) invokeRestart("muffleWarning"),
          message = function(m) invokeRestart("muffleMessage")),
        tryCatch(list("value", f()), condition = function(cnd) list("condition", cnd)),
        {
          old <- options(warn = 2)
          on.exit(options(old), add = TRUE)
          list("value", f())
        },
        suppressMessages(suppressWarnings(list("value", f()))),
        tryCatch(list("value", f()), fuzz_signal = function(cnd) list("signal", cnd))
      ),
      fuzz_restart = function(v) list("restart", v)
    ),
    error = function(e) list("error", e),
    interrupt = function(e) list("interrupt", e)
  )
  list(kind = out[[1]], value = out[[2]], plain = mode %in% c(1L, 3L, 6L))
}

shape_ok_compress <- function(v) {
  is.character(v) && length(v) == 1L && is.null(attributes(v)) && !is.na(v)
}

# What a call's outcome is, as the models give it: the value, or an error's
# class and message, or the outcome kind.
outcome_of <- function(res) {
  switch(res$kind,
    value = res$value,
    error = condition_outcome(res$value),
    res$kind
  )
}

# Call `i`: a compression routine on fresh random x and k, under random
# handlers, with the check every such call shares (its input left alone).
compression_call <- function(i, label, fun) {
  x <- fuzz_x()
  k <- fuzz_k()
  x_saved <- saved_copy(x)
  if (only > 0L) {
    describe(x)
    describe(k)
  }
  res <- withCallingHandlers(run_wrapped(function() fun(x, k)), warning = imbalanced)
  if (!is.null(x_saved) && !identical(x, x_saved)) finding(i, paste(label, "modified its input"))
  list(x = x, k = k, res = res)
}

# ---------------------------------------------------------------------------
# Row codes: random matrices of every cell type (odd TRUEs, NA, NaN), with
# and without row names, now and then any value at all; codes made from
# them, damaged, or random.

fuzz_matrix <- function() {
  if (chance(0.15)) {
    return(fuzz_value())
  }
  rows <- if (chance(0.1)) 0L else sample.int(12L, 1L)
  cols <- if (chance(0.1)) 0L else sample.int(24L, 1L)
  cells <- rows * cols
  x <- switch(sample.int(4L, 1L),
    sample(c(TRUE, FALSE, NA), cells, TRUE),
    sample(c(0L, 1L, -3L, NA, .Machine$integer.max), cells, TRUE),
    sample(c(0, 1, -0.5, NA, NaN, Inf, -0), cells, TRUE),
    # a logical whose TRUEs are other values than 1, as readBin() makes
    readBin(writeBin(sample(c(0L, 1L, 2L, -1L, NA), cells, TRUE), raw()), "logical", n = cells)
  )
  dim(x) <- c(rows, cols)
  if (rows > 0L && chance(0.3)) rownames(x) <- paste0("r", seq_len(rows))
  if (chance(0.1)) attr(x, "extra") <- "kept"
  # cells whose storage is not their value (a factor needs integer cells)
  if (chance(0.05)) x <- tryCatch(structure(x, class = pick(c("factor", "integer64"))), error = function(e) x)
  x
}

# k as the row routines convert it first: NULL where the models leave the
# conversion alone (a k that is not plain, or not of length 1), else the
# integer, or its conversion's error as outcome() gives it.
row_k <- function(k) {
  if (!plain(k) || length(k) != 1L) {
    return(NULL)
  }
  outcome(chunk_size_reference(k))
}

# What a routine that takes a matrix must give, for a plain k of length 1:
# model(cells, k) on x's cells with its names, or the error, in the
# routine's order (k's conversion, x, then what the model checks).
expected_of_matrix <- function(x, k, model) {
  kk <- row_k(k)
  if (!is.numeric(kk)) {
    return(kk)
  }
  if (!is.null(stored_class(x))) {
    return(cpp_error("std::invalid_argument", not_matrix_message))
  }
  ok <- is.matrix(x) && typeof(x) %in% c("logical", "integer", "double") && !is.object(x)
  if (!ok) {
    return(if (is.object(x) || isS4(x)) NULL else cpp_error("std::invalid_argument", not_matrix_message))
  }
  cells <- matrix(as.vector(x), nrow(x), ncol(x))
  dimnames(cells) <- dimnames(x)
  outcome(model(cells, kk))
}

# A row compression: the codes, then k's range.
expected_rows <- function(x, k, raw) {
  expected_of_matrix(x, k, function(cells, kk) compress_rows_reference(cells, kk, raw))
}

# Row patterns: the patterns, then k's range and its limit of 8.
expected_patterns <- function(x, k, raw) {
  expected_of_matrix(x, k, function(cells, kk) row_patterns_reference(cells, kk, raw))
}

fuzz_row_codes <- function(k) {
  kk <- if (plain(k) && length(k) == 1L) converted_k(k) else NA
  r <- runif(1)
  if (r < 0.6 && !is.na(kk) && kk >= 1L) {
    x <- fuzz_matrix()
    if (!is.matrix(x) || !typeof(x) %in% c("logical", "integer", "double") || !is.null(stored_class(x))) x <- matrix(TRUE, 2, 3)
    # the string form where it exists (no zero byte), else the raw one
    code <- tryCatch(
      if (chance(0.5)) compress_rows_reference(x, kk, raw = TRUE) else compress_rows_reference(x, kk),
      error = function(e) compress_rows_reference(x, kk, raw = TRUE)
    )
    if (length(code) && chance(0.3)) {
      # one byte changed, or one code cut short or made NA
      if (is.raw(code)) {
        code[[sample.int(length(code), 1L)]] <- random_bytes(1L)
      } else {
        i <- sample.int(length(code), 1L)
        code[[i]] <- pick(list(NA_character_, rawToChar(charToRaw(code[[i]])[-1L]), paste0(code[[i]], "A")))
      }
    }
    # the list form, as a database gives back a BLOB column (an element
    # made NULL or no raw vector now and then)
    if (is.raw(code) && chance(0.4)) {
      code <- lapply(seq_len(nrow(code)), function(i) code[i, ])
      if (length(code) && chance(0.2)) code[sample.int(length(code), 1L)] <- list(pick(list(NULL, "A", 65L)))
      if (chance(0.3)) class(code) <- c("blob", "vctrs_list_of", "vctrs_vctr", "list")
    }
    attr(code, "p") <- ncol(x)
    code
  } else if (r < 0.8) {
    pick(list(c("A", "B"), c(a = "CB", b = "BA"), NA_character_, character(0), matrix(as.raw(0x41), 3, 2),
      raw(3), list("A"), list(as.raw(0x41), NULL), data.frame(code = I(list(as.raw(0x41)))), NULL, 65L,
      matrix("A", 1, 1)))
  } else {
    fuzz_value()
  }
}

fuzz_p <- function(code) {
  if (!is.null(attr(code, "p")) && chance(0.8)) {
    return(attr(code, "p"))
  }
  pick(list(0L, 1L, 3, 7L, 24, NA, -1L, 2.5, 2^31, "3", factor(3), c(2L, 3L), integer(0), TRUE, NULL))
}

# What a row decompression must give, for a plain k: the matrix or the
# error, in the routine's order (k's conversion, p, the codes, k's range,
# then code by code).
expected_decoding_rows <- function(code, k, p) {
  kk <- row_k(k)
  if (!is.numeric(kk)) {
    return(kk)
  }
  invalid <- function(message) cpp_error("std::invalid_argument", message)
  p_ok <- typeof(p) %in% c("integer", "double") && length(p) == 1L && is.null(attr(p, "class")) &&
    !is.na(p) && p >= 0 && p <= .Machine$integer.max && p == floor(p)
  if (!p_ok) {
    return(invalid(bad_p_message))
  }
  listed <- typeof(code) == "list" && !inherits(code, "data.frame")
  if (!(is.character(code) || listed || is.raw(code) && is.matrix(code))) {
    return(invalid(bad_row_code_message))
  }
  if (is.na(kk) || kk < 1L) {
    return(cpp_error("std::invalid_argument", bad_k_message(if (is.na(kk)) "NA" else format(kk))))
  }
  attr(code, "p") <- NULL
  outcome(decompress_rows_reference(code, kk, p))
}

shape_ok_query <- function(v, n) {
  is.logical(v) && is.null(attributes(v)) && !anyNA(v) && (is.na(n) || length(v) == n)
}

expected_length <- function(objs, overridden) {
  if (typeof(objs) == "list") {
    return(length(objs))
  }
  if (overridden) {
    return(NA_integer_)
  }
  l <- tryCatch(suppressWarnings(as.list(objs)), error = function(e) NULL, condition = function(e) NULL)
  if (!is.null(l) && typeof(l) != "list") {
    l <- tryCatch(suppressWarnings(as.list(l)), error = function(e) NULL, condition = function(e) NULL)
  }
  if (typeof(l) == "list") length(l) else NA_integer_
}

counts <- c(
  compress = 0L, raw = 0L, decode = 0L, rows = 0L, rows_decode = 0L, patterns = 0L, query = 0L,
  value = 0L, error = 0L, other = 0L, oracle = 0L
)
t0 <- proc.time()[["elapsed"]]
first <- if (only > 0L) only else 1L
last <- if (only > 0L) only else n_calls

# R warns "stack imbalance in '.Call'" when a routine returns with R's
# protect stack not as it found it; the handler sits outside the random ones,
# so it sees the warning whenever they let it through.
imbalanced <- function(w) {
  if (grepl("imbalance", conditionMessage(w))) fuzz$imbalance <- fuzz$imbalance + 1L
}
fuzz$imbalance <- 0L

for (i in first:last) {
  if (nzchar(progress)) cat(i, "\n", file = progress)
  set.seed((seed * 1000003 + i) %% .Machine$integer.max)
  fuzz$as_list_mode <- pick(c("list", "list", "empty", "null", "env", "number", "stop_", "custom", "restart", "self"))
  fuzz$as_env_mode <- pick(c("env", "env", "list", "null", "stop_", "restart", "global"))
  which <- pick(c("compress", "compress", "raw", "decode", "decode", "rows", "rows_decode", "patterns", "query", "query", "query"))
  counts[[which]] <- counts[[which]] + 1L

  if (which == "raw") {
    call <- compression_call(i, "raw compress", compress_raw)
    x <- call$x
    k <- call$k
    res <- call$res
    if (res$kind == "value" && !(is.raw(res$value) && is.null(attributes(res$value)))) {
      finding(i, paste("raw compress returned", paste(deparse(res$value), collapse = " ")))
    }
    want <- if (res$plain) expected_codes(x, k, codes_reference)
    if (!is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("raw compress gave %s, want %s", paste(deparse(got), collapse = " "), paste(deparse(want), collapse = " ")))
      }
      # Where the string form exists it holds the same bytes; where it fails
      # on a zero byte, the raw form has just succeeded.
      string <- expected_codes(x, k)
      if (is.character(string) && !identical(charToRaw(string), want)) finding(i, "raw and string models differ")
      # The round trip: every code of k <= 8 reads back to the vector.
      kk <- converted_k(k)
      if (res$kind == "value" && !is.na(kk) && kk >= 1L && kk <= 8L) {
        lg <- as.logical(as.vector(unclass(x)))
        known <- !is.na(lg) & lg
        back <- tryCatch(decompress(res$value, kk, length(lg)), error = function(e) conditionMessage(e))
        if (!identical(back, known)) finding(i, sprintf("raw code of k = %d does not read back", kk))
        if (is.character(string)) {
          back <- tryCatch(decompress(string, kk, length(lg)), error = function(e) conditionMessage(e))
          if (!identical(back, known)) finding(i, sprintf("string code of k = %d does not read back", kk))
        }
      }
    }
  } else if (which == "decode") {
    k <- fuzz_decode_k()
    code <- fuzz_code(k)
    n <- fuzz_n(code, k)
    want <- expected_decoding(code, k, n)
    # Results of a size the model cannot decode in reasonable time, and that
    # the package would have to allocate for real, are not asked for: the
    # chunk size is made small instead. A k of unknown conversion gets an
    # explicit n, which bounds the result. (Codes of 2 MB that describe more
    # elements than a vector can have, or so many that R refuses the
    # allocation, are the torture table's cases, tortured and plain.)
    if (is.null(want) && is.null(n)) n <- 1
    if (!is.null(want$n) && want$n > 1e5) {
      k <- sample.int(20L, 1L)
      n <- NULL
      want <- expected_decoding(code, k, n)
      if (!is.null(want$n) && want$n > 1e5) {
        code <- raw(0)
        want <- expected_decoding(code, k, n)
      }
    }
    code_saved <- saved_copy(code)
    if (only > 0L) {
      describe(code)
      describe(k)
      describe(n)
    }
    res <- withCallingHandlers(run_wrapped(function() decompress(code, k, n)), warning = imbalanced)
    if (!is.null(code_saved) && !identical(code, code_saved)) finding(i, "decompress modified its input")
    if (res$kind == "value" && !(is.logical(res$value) && is.null(attributes(res$value)))) {
      finding(i, paste("decompress returned", paste(deparse(res$value), collapse = " ")))
    }
    if (res$plain && !is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      if (!is.null(want$n)) {
        want <- if (want$n == 0) {
          logical(0)
        } else {
          decode_reference(want$bytes, want$k, want$n)
        }
      }
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("decompress gave %s, want %s", paste(utils::head(deparse(got), 5), collapse = " "),
          paste(utils::head(deparse(want), 5), collapse = " ")))
      }
    }
  } else if (which == "rows") {
    raw <- chance(0.5)
    x <- fuzz_matrix()
    k <- if (chance(0.7)) sample(c(1:10, 13L, 2147483647L), 1L) else fuzz_k()
    x_saved <- saved_copy(x)
    if (only > 0L) {
      describe(x)
      describe(k)
    }
    res <- withCallingHandlers(run_wrapped(function() if (raw) compress_rows_raw(x, k) else compress_rows(x, k)),
      warning = imbalanced
    )
    if (!is.null(x_saved) && !identical(x, x_saved)) finding(i, "compress_rows modified its input")
    want <- if (res$plain) expected_rows(x, k, raw)
    if (!is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("compress_rows (raw %s) gave %s, want %s", raw, paste(deparse(got), collapse = " "),
          paste(deparse(want), collapse = " ")))
      }
      # The round trip: codes of k <= 8 read back to the matrix.
      kk <- converted_k(k)
      if (res$kind == "value" && isTRUE(kk <= 8L)) {
        back <- tryCatch(decompress_rows(res$value, kk, ncol(x)), error = function(e) conditionMessage(e))
        known <- matrix(!is.na(as.vector(x)) & as.vector(x) != 0, nrow(x), ncol(x))
        if (!is.null(rownames(x))) rownames(known) <- rownames(x)
        if (!identical(back, known)) finding(i, sprintf("row codes of k = %d do not read back", kk))
      }
    }
  } else if (which == "patterns") {
    raw <- chance(0.5)
    x <- fuzz_matrix()
    if (is.matrix(x) && ncol(x) > 0L && chance(0.3)) {
      colnames(x) <- sample(c("a", "count", "code", NA, "", "V1", "V2"), ncol(x), TRUE)
    }
    k <- if (chance(0.7)) sample(c(1:10, 13L, 2147483647L), 1L) else fuzz_k()
    x_saved <- saved_copy(x)
    if (only > 0L) {
      describe(x)
      describe(k)
    }
    res <- withCallingHandlers(run_wrapped(function() if (raw) row_patterns_raw(x, k) else row_patterns(x, k)),
      warning = imbalanced
    )
    if (!is.null(x_saved) && !identical(x, x_saved)) finding(i, "row_patterns modified its input")
    if (res$kind == "value" && !(is.data.frame(res$value) && sum(res$value$count) == nrow(x))) {
      finding(i, "row_patterns returned something other than a data frame of all the rows")
    }
    want <- if (res$plain) expected_patterns(x, k, raw)
    if (!is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("row_patterns (raw %s) gave %s, want %s", raw, paste(utils::head(deparse(got), 5), collapse = " "),
          paste(utils::head(deparse(want), 5), collapse = " ")))
      }
      # The codes read back to the patterns' cells.
      if (res$kind == "value" && ncol(x) > 0L && nrow(res$value) > 0L) {
        code <- res$value$code
        if (raw) code <- matrix(unlist(code), length(code), byrow = TRUE)
        back <- tryCatch(decompress_rows(code, converted_k(k), ncol(x)), error = function(e) conditionMessage(e))
        if (!identical(unname(back), unname(as.matrix(res$value[-(1:2)])))) {
          finding(i, "row pattern codes do not read back to their cells")
        }
      }
    }
  } else if (which == "rows_decode") {
    k <- if (chance(0.8)) sample(c(1:10, 13L), 1L) else fuzz_k()
    code <- fuzz_row_codes(k)
    p <- fuzz_p(code)
    attr(code, "p") <- NULL
    code_saved <- saved_copy(code)
    if (only > 0L) {
      describe(code)
      describe(k)
      describe(p)
    }
    # A p of millions with codes that pass would be a real allocation.
    want <- expected_decoding_rows(code, k, p)
    if (is.null(want) && !(is.numeric(p) && length(p) == 1L && !is.na(p) && p <= 1e4)) p <- 3L
    res <- withCallingHandlers(run_wrapped(function() decompress_rows(code, k, p)), warning = imbalanced)
    if (!is.null(code_saved) && !identical(code, code_saved)) finding(i, "decompress_rows modified its input")
    want <- if (res$plain) expected_decoding_rows(code, k, p)
    if (!is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("decompress_rows gave %s, want %s", paste(utils::head(deparse(got), 5), collapse = " "),
          paste(utils::head(deparse(want), 5), collapse = " ")))
      }
    }
  } else if (which == "compress") {
    call <- compression_call(i, "compress", compress)
    x <- call$x
    k <- call$k
    res <- call$res
    if (res$kind == "value") {
      if (!shape_ok_compress(res$value)) {
        finding(i, paste("compress returned", paste(deparse(res$value), collapse = " ")))
      }
    }
    want <- if (res$plain) expected_codes(x, k)
    if (!is.null(want)) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      got <- outcome_of(res)
      if (!identical(got, want)) {
        finding(i, sprintf("compress gave %s, want %s", paste(deparse(got), collapse = " "), paste(deparse(want), collapse = " ")))
      }
    }
  } else {
    overridden <- FALSE
    objs <- if (chance(0.6)) fuzz_list() else fuzz_value()
    objs_saved <- saved_copy(objs)
    if (only > 0L) describe(objs)
    override <- if (chance(0.05)) pick(c("as.environment", "as.list", "quote")) else ""
    if (nzchar(override)) {
      overridden <- TRUE
      # A user's own conversion function in the global environment: whatever
      # it returns, only a list or an environment may go on.
      assign(override, switch(override,
        as.environment = function(x) pick(list(1, NULL, list(), "env", globalenv(), good_env(TRUE))),
        as.list = function(x, ...) pick(list(1, NULL, good_env(TRUE), list(good_env(FALSE)), base::quote(trap_call()))),
        quote = function(expr) trap_call()
      ), envir = globalenv())
    }
    res <- withCallingHandlers(run_wrapped(function() query(objs)), warning = imbalanced)
    if (nzchar(override)) rm(list = override, envir = globalenv())
    if (!is.null(objs_saved) && !identical(objs, objs_saved)) finding(i, "check_active modified its input")
    # A plain list of answering objects has a known answer.
    known <- typeof(objs) == "list" && !isS4(objs) && all(vapply(unclass(objs), function(o) {
      is.environment(o) && is.null(attributes(o)) && exists(".want", envir = o, inherits = FALSE)
    }, NA))
    if (known && res$plain) {
      counts[["oracle"]] <- counts[["oracle"]] + 1L
      want <- vapply(unclass(objs), function(o) get(".want", envir = o), NA, USE.NAMES = FALSE)
      if (res$kind != "value" || !identical(res$value, want)) {
        finding(i, sprintf("check_active gave %s, want %s", res$kind, paste(want, collapse = " ")))
      }
    }
    if (res$kind == "value") {
      n <- expected_length(objs, overridden)
      if (!shape_ok_query(res$value, n)) {
        finding(i, paste("check_active returned", paste(deparse(res$value), collapse = " "), "for length", n))
      }
    }
  }
  kind <- if (res$kind %in% c("value", "error")) res$kind else "other"
  counts[[kind]] <- counts[[kind]] + 1L

  if (fuzz$trap_hits > 0L) {
    finding(i, "data ran as code (a trapped call, symbol or method ran)")
    fuzz$trap_hits <- 0L
  }
  if (fuzz$imbalance > 0L) {
    finding(i, "R reported a protect-stack imbalance")
    fuzz$imbalance <- 0L
  }
  if (fuzz$bad_parent > 0L) {
    finding(i, "a method's parent.frame() was not the global environment")
    fuzz$bad_parent <- 0L
  }
  if (i %% 250L == 0L || only > 0L) {
    if (!isTRUE(tryCatch(sane(), error = function(e) FALSE))) finding(i, "normal calls no longer give the right answers")
  }
  if (length(findings) >= 20L) break
}

# The session after the run: the collector, the answers and the RNG scope.
invisible(gc())
if (!isTRUE(tryCatch(sane(), error = function(e) FALSE))) finding(last, "normal calls fail after the run")
if (exists(".Random.seed", envir = globalenv())) rm(".Random.seed", envir = globalenv())
invisible(compress_logical(TRUE, 1L))
if (!exists(".Random.seed", envir = globalenv())) finding(last, "the random-number scope was left unbalanced")

elapsed <- proc.time()[["elapsed"]] - t0
done <- counts[["compress"]] + counts[["raw"]] + counts[["decode"]] + counts[["rows"]] + counts[["rows_decode"]] +
  counts[["patterns"]] + counts[["query"]]
summary <- sprintf(
  paste(
    "%d calls (seed %d; %d compress, %d raw compress, %d decompress, %d row compress, %d row decompress,",
    "%d row patterns, %d query;",
    "%d values, %d R errors, %d other exits; %d outcomes checked against a reference), %.1f s"
  ),
  done, seed, counts[["compress"]], counts[["raw"]], counts[["decode"]], counts[["rows"]], counts[["rows_decode"]],
  counts[["patterns"]], counts[["query"]], counts[["value"]], counts[["error"]],
  counts[["other"]], counts[["oracle"]], elapsed)
if (length(findings)) {
  cat(sprintf("r_driver: FAILED (%d findings in %s)\n", length(findings), summary))
  quit(status = 1)
}
cat(sprintf("r_driver: OK (%s, 0 findings)\n", summary))
