# Leak soak: SOAK_CALLS calls of each routine (default 100000), cycling through
# successes and every way a call can fail, then R's memory use after gc()
# (cons cells, vector cells, process RSS) compared with the figures before,
# and the session checked for soundness. Run by tools/soak.sh.
#
# Every failing call hands over an argument that carries a fresh attribute of
# 1000 doubles, so that anything a failure path keeps alive shows up in the
# vector cells by the megabyte, and anything it keeps registered (a handle
# that is never released) shows up in the cons cells. Every outcome is also
# checked: the soak fails on a wrong answer, a wrong error class, or a warning
# about R's protect stack, as well as on growth.

suppressPackageStartupMessages(library(velotarpin))

n_calls <- as.integer(Sys.getenv("SOAK_CALLS", "100000"))

big <- function() runif(1000)
heavy <- function(x) {
  attr(x, "ballast") <- big()
  x
}

good_env <- function(value) {
  e <- new.env(parent = emptyenv())
  e$isActive <- eval(call("function", NULL, value), baseenv())
  e
}

# The first class of the condition that ends f(), or "value" with its value
# ("restart" when a restart of the soak's own was taken).
outcome <- function(f) {
  tryCatch(
    {
      value <- withRestarts(f(), soak_restart = function() structure(list(), class = "soak_restarted"))
      if (inherits(value, "soak_restarted")) {
        list(kind = "restart")
      } else if (inherits(value, "soak_warning_caught")) {
        list(kind = "warning")
      } else {
        list(kind = "value", value = value)
      }
    },
    error = function(e) list(kind = class(e)[[1]], message = conditionMessage(e)),
    soak_signal = function(cnd) list(kind = "soak_signal"),
    interrupt = function(cnd) list(kind = "interrupt"))
}

warn2 <- function(expr) {
  old <- options(warn = 2)
  on.exit(options(old))
  expr
}
muffled <- function(expr) withCallingHandlers(expr, warning = function(w) invokeRestart("muffleWarning"))
warning_caught <- function(expr) tryCatch(expr, warning = function(w) structure(list(), class = "soak_warning_caught"))
restart_on_warning <- function(expr) withCallingHandlers(expr, warning = function(w) invokeRestart("soak_restart"))

soak_error <- function(message) {
  structure(class = c("soak_error", "error", "condition"), list(message = message, call = NULL))
}
soak_signal <- function() {
  signalCondition(structure(class = c("soak_signal", "condition"), list(message = "signal", call = NULL)))
}
interrupt_self <- function() {
  tools::pskill(Sys.getpid(), tools::SIGINT)
  Sys.sleep(0) # where R notices the pending interrupt
}

as.list.soak_refuse <- function(x, ...) stop(soak_error("as.list refuses"))
as.list.soak_wrong <- function(x, ...) as.pairlist(list(good_env(TRUE))) # no list: converted once more
as.list.soak_number <- function(x, ...) x # no list, twice over: refused
as.environment.soak_notenv <- function(x) list(isActive = function() TRUE)
as.environment.soak_refuse <- function(x) stop(soak_error("as.environment refuses"))

method_env <- function(body) {
  e <- new.env()
  e$isActive <- eval(call("function", NULL, body), globalenv())
  e
}
active_env <- function(fun) {
  e <- new.env()
  makeActiveBinding("isActive", fun, e)
  e
}
delayed_env <- function(expr) {
  e <- new.env()
  eval(call("delayedAssign", "isActive", expr, globalenv(), e))
  e
}
missing_env <- function() (function(isActive) environment())()
# Reading that binding fails with R's own missing-argument error; the lookup
# on R >= 4.5 (R_getVarEx) gives it a class of its own.
missing_arg_error <- if (getRversion() >= "4.5.0") "getVarExError" else "simpleError"

pattern <- rep(c(TRUE, FALSE, NA, TRUE, TRUE, FALSE, TRUE), length.out = 997)
pattern_codes <- compress_logical(pattern, 3L)
zero_chunk <- c(TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE) # 191: encodes as 0x00

# One case: the call, made afresh each time (so every argument is new), the
# outcome kind it must have and, for a value, the value.
case <- function(name, want, expr, value = NULL) {
  list(name = name, run = eval(call("function", NULL, substitute(expr)), globalenv()), want = want, value = value)
}

compress_cases <- list(
  case("logical", "value", compress_logical(rev(rev(pattern)), 3L), pattern_codes),
  case("double, coerced", "value", compress_logical(as.numeric(pattern), 3), pattern_codes),
  case("with attributes", "value", compress_logical(heavy(rev(rev(pattern))), 3L), pattern_codes),
  case("raw, coerced", "value", compress_logical(heavy(as.raw(c(1, 0, 7))), 2L), "CB"),
  case("complex k, imaginary part muffled", "value", muffled(compress_logical(heavy(pattern), 3 + 1i)), pattern_codes),
  case("k character", "Rcpp::not_compatible", compress_logical(heavy(pattern), "2")),
  case("k of length 2", "Rcpp::not_compatible", compress_logical(heavy(pattern), heavy(1:2))),
  case("k NULL", "Rcpp::not_compatible", compress_logical(heavy(pattern), NULL)),
  case("x a list", "Rcpp::not_compatible", compress_logical(heavy(list(TRUE)), 1L)),
  case("x NULL", "Rcpp::not_compatible", compress_logical(NULL, 1L)),
  case("x character", "Rcpp::not_compatible", compress_logical(heavy("TRUE"), 1L)),
  case("zero byte", "std::range_error", compress_logical(heavy(c(pattern[1:8], zero_chunk)), 8L)),
  case("k zero", "std::invalid_argument", compress_logical(heavy(pattern), 0L)),
  case("k negative", "std::invalid_argument", compress_logical(heavy(pattern), -5)),
  case("k NA", "std::invalid_argument", compress_logical(heavy(pattern), NA)),
  case("k beyond int, muffled", "std::invalid_argument", muffled(compress_logical(heavy(pattern), 1e10))),
  case("k beyond int, warn = 2", "simpleError", warn2(compress_logical(heavy(pattern), 1e10))),
  case("k complex, warn = 2", "simpleError", warn2(compress_logical(heavy(pattern), 1 + 1i))),
  case("k beyond int, warning caught", "warning", warning_caught(compress_logical(heavy(pattern), 1e10))),
  case("k beyond int, restart from the warning", "restart", restart_on_warning(compress_logical(heavy(pattern), -1e10)))
)

query_cases <- list(
  case("list of environments", "value", check_active(list(good_env(TRUE), good_env(0L), good_env(NA))), c(TRUE, FALSE, TRUE)),
  case("environment through as.list", "value", check_active(list2env(list(a = good_env(FALSE), b = good_env(FALSE)))), c(FALSE, FALSE)),
  case("NULL", "value", check_active(NULL), logical(0)),
  case("named list with attributes", "value",
    check_active(heavy(list(x = good_env(2.5), y = list(isActive = function() FALSE)))), c(TRUE, FALSE)),
  case("as.list gives no list, converted again", "value", check_active(heavy(structure(1, class = "soak_wrong"))), TRUE),
  case("nested calls that succeed", "value",
    check_active(list(method_env(quote(check_active(list(good_env(TRUE))) && compress_logical(TRUE, 1L) == "B")))), TRUE),
  case("method error", "simpleError", check_active(heavy(list(good_env(TRUE), method_env(quote(stop("method fails"))))))),
  case("method custom error", "soak_error", check_active(heavy(list(method_env(quote(stop(soak_error("custom")))))))),
  case("method restart jump", "restart", check_active(heavy(list(method_env(quote(invokeRestart("soak_restart"))))))),
  case("method signal caught above", "soak_signal", check_active(heavy(list(method_env(quote(soak_signal())))))),
  case("method interrupted", "interrupt", check_active(heavy(list(method_env(quote({
    interrupt_self()
    TRUE
  })))))),
  case("method warning, warn = 2", "simpleError", warn2(check_active(heavy(list(method_env(quote({
    warning("method warns")
    TRUE
  }))))))),
  case("method warning caught above", "warning", warning_caught(check_active(heavy(list(method_env(quote({
    warning("method warns")
    TRUE
  }))))))),
  case("failing active binding", "simpleError", check_active(heavy(list(active_env(function() stop("binding fails")))))),
  case("failing delayed binding", "simpleError", check_active(heavy(list(delayed_env(quote(stop("delayed fails"))))))),
  case("as.list method refuses", "soak_error", check_active(heavy(structure(1, class = "soak_refuse")))),
  case("as.list result refused", "Rcpp::not_compatible", check_active(heavy(structure(1, class = "soak_number")))),
  case("as.list of an external pointer", "simpleError", check_active(new("externalptr"))),
  case("as.environment refuses", "simpleError", check_active(heavy(list(good_env(TRUE), "no such package")))),
  case("as.environment method refuses", "soak_error", check_active(heavy(list(structure(1, class = "soak_refuse"))))),
  case("as.environment gives no environment", "Rcpp::not_compatible", check_active(heavy(list(structure(1, class = "soak_notenv"))))),
  case("NULL element", "simpleError", check_active(heavy(list(NULL)))),
  case("call element", "simpleError", check_active(heavy(list(quote(stop("must not run")))))),
  case("no isActive", "Rcpp::not_compatible", check_active(heavy(list(new.env())))),
  case("isActive not a function", "Rcpp::not_compatible", check_active(heavy(list(list2env(list(isActive = TRUE)))))),
  case("isActive the missing argument", missing_arg_error, check_active(heavy(list(missing_env())))),
  case("two values", "Rcpp::not_compatible", check_active(heavy(list(good_env(c(TRUE, FALSE)))))),
  case("a character value", "Rcpp::not_compatible", check_active(heavy(list(good_env("TRUE"))))),
  case("nested call that fails", "Rcpp::not_compatible",
    check_active(heavy(list(method_env(quote(nchar(compress_logical(NULL, 1L)) > 0)))))),
  case("nested query that fails", "Rcpp::not_compatible",
    check_active(heavy(list(good_env(TRUE), method_env(quote(any(check_active(list(new.env()))))))))),
  case("nested query, restart jump through both", "restart",
    check_active(heavy(list(method_env(quote(check_active(list(method_env(quote(invokeRestart("soak_restart")))))))))))
)

run_case <- function(case) {
  got <- outcome(case$run)
  ok <- identical(got$kind, case$want) && (got$kind != "value" || identical(got$value, case$value))
  if (ok) NULL else sprintf("%s: got %s%s", case$name, got$kind, if (!is.null(got$message)) paste0(" (", got$message, ")") else "")
}

imbalance <- 0L
soak <- function(cases, calls) {
  wrong <- character()
  for (i in seq_len(calls)) {
    case <- cases[[(i - 1L) %% length(cases) + 1L]]
    bad <- withCallingHandlers(run_case(case), warning = function(w) {
      if (grepl("imbalance", conditionMessage(w))) imbalance <<- imbalance + 1L
    })
    if (!is.null(bad) && length(wrong) < 10L) wrong <- c(wrong, bad)
  }
  wrong
}

rss_kb <- function() {
  line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
usage <- function() {
  g <- gc(full = TRUE)
  g <- gc(full = TRUE)
  c(ncells = g[1, 1], vcells = g[2, 1], rss_kb = rss_kb())
}

# Warm-up: every case a few times, so that what R builds once (method
# dispatch caches, byte code, symbols, the loaded tools namespace) is there
# before the first measurement.
warm <- c(soak(compress_cases, 20L * length(compress_cases)), soak(query_cases, 20L * length(query_cases)))

before <- usage()
t0 <- proc.time()[["elapsed"]]
wrong <- c(warm, soak(compress_cases, n_calls))
t_compress <- proc.time()[["elapsed"]] - t0
wrong <- c(wrong, soak(query_cases, n_calls))
elapsed <- proc.time()[["elapsed"]] - t0
after <- usage()

# The session afterwards: right answers, the RNG scope left (in a session
# with no .Random.seed a call creates it), options back as they were.
session <- character()
if (!identical(compress_logical(c(TRUE, FALSE, TRUE), 2L), "CB")) session <- c(session, "compress_logical() answers wrongly")
if (!identical(check_active(list(good_env(TRUE), good_env(FALSE))), c(TRUE, FALSE))) session <- c(session, "check_active() answers wrongly")
if (exists(".Random.seed", envir = globalenv())) rm(".Random.seed", envir = globalenv())
invisible(compress_logical(TRUE, 1L))
if (!exists(".Random.seed", envir = globalenv())) session <- c(session, "the random-number scope is unbalanced")
if (getOption("warn") != 0) session <- c(session, "options(warn) not restored")

# Limits: a handle left registered by one case would add at least
# n_calls / (number of cases) cons cells, one of its arguments at least 1000
# vector cells each time; the tolerances lie far below either.
growth <- after - before
limits <- c(ncells = 200, vcells = 20000, rss_kb = 32 * 1024)
over <- names(limits)[growth > limits]

cat(sprintf("soak: %d calls of each routine (%d compress cases, %d query cases) in %.1f s (compress %.1f s, query %.1f s)\n",
  n_calls, length(compress_cases), length(query_cases), elapsed, t_compress, elapsed - t_compress))
cat(sprintf("soak: Ncells used %d -> %d (%+d), Vcells used %d -> %d (%+d), RSS %.1f -> %.1f MB (%+.1f)\n",
  as.integer(before[["ncells"]]), as.integer(after[["ncells"]]), as.integer(growth[["ncells"]]),
  as.integer(before[["vcells"]]), as.integer(after[["vcells"]]), as.integer(growth[["vcells"]]),
  before[["rss_kb"]] / 1024, after[["rss_kb"]] / 1024, growth[["rss_kb"]] / 1024))
for (w in wrong) cat("soak: wrong outcome: ", w, "\n", sep = "")
for (s in session) cat("soak: session: ", s, "\n", sep = "")
if (imbalance > 0L) cat(sprintf("soak: %d protect-stack imbalance warnings\n", imbalance))
for (o in over) cat(sprintf("soak: %s grew by %s, more than %s\n", o, format(growth[[o]]), format(limits[[o]])))

if (length(wrong) || length(session) || imbalance > 0L || length(over)) {
  cat(sprintf("soak: FAILED (%d calls of each routine; see above)\n", n_calls))
  quit(status = 1)
}
cat(sprintf("soak: OK (%d calls of each routine; Ncells %+d, Vcells %+d, RSS %+.1f MB after gc(); session sound; %.0f s)\n",
  n_calls, as.integer(growth[["ncells"]]), as.integer(growth[["vcells"]]), growth[["rss_kb"]] / 1024, elapsed))
