# Leak soak: SOAK_CALLS calls of each routine (raw compression and
# decompression share theirs; tools/soak.sh gives the default), cycling through
# successes and every way a call can fail, then R's memory use after gc()
# (cons cells, vector cells, process RSS) compared with the figures before,
# and the session checked for soundness. Run by tools/soak.sh.
#
# The cases are those of the suite's torture table
# (tests/testthat/helper-torture-cases.R, each run plainly against its
# outcome), and the soak's own: calls whose failing argument carries a fresh
# attribute of 1000 doubles, so that anything a failure path keeps alive
# shows up in the vector cells by the megabyte, and anything it keeps
# registered (a handle that is never released) shows up in the cons cells;
# an interrupt; the rare allocation failure; and 8 MB payloads. Every outcome
# is checked: the soak fails on a wrong answer, a wrong error class, or a
# warning about R's protect stack, as well as on growth.

suppressPackageStartupMessages(library(velotarpin))
# The tests' helpers: the model of the codes, the condition values,
# outcome(), the object fixtures and the torture table.
for (helper in Sys.glob("tests/testthat/helper-*.R")) sys.source(helper, envir = globalenv())

n_calls <- as.integer(Sys.getenv("SOAK_CALLS", "100000"))

big <- function() runif(1000)
heavy <- function(x) {
  attr(x, "ballast") <- big()
  x
}

# The kind of outcome a call had: "value", "restart", "warning" (caught by
# warning_caught()), or the first class of the condition that ended it.
kind_of <- function(got) {
  if (is.list(got) && identical(names(got), "restart")) {
    "restart"
  } else if (inherits(got, "soak_warning_caught")) {
    "warning"
  } else if (is.list(got) && identical(names(got), c("class", "message"))) {
    got$class[[1]]
  } else {
    "value"
  }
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
as.list.soak_wrong <- function(x, ...) as.pairlist(list(active_object(TRUE))) # no list: converted once more
as.list.soak_number <- function(x, ...) x # no list, twice over: refused
as.environment.soak_notenv <- function(x) list(isActive = function() TRUE)
as.environment.soak_refuse <- function(x) stop(soak_error("as.environment refuses"))

pattern <- rep(c(TRUE, FALSE, NA, TRUE, TRUE, FALSE, TRUE), length.out = 997)
pattern_codes <- compress_logical(pattern, 3L)
zero_chunk <- c(TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE) # 191: encodes as 0x00
pattern_raw <- codes_reference(pattern, 3L)
zero_codes <- codes_reference(c(pattern[1:8], zero_chunk), 8L)
# 2 MB codes in chunks of 2^31 - 1: one more byte than a vector's elements
# allow, and just under 2^52 elements, which only the allocation refuses.
big_k <- .Machine$integer.max
too_many_code <- raw(2097153)
no_memory_code <- as.raw(rep(0x41, 2097152))
# Rows: a matrix of the pattern, its codes and what they read back to.
row_matrix <- matrix(pattern[1:990], 99)
row_codes <- compress_rows_reference(row_matrix, 3L)
row_back <- matrix(!is.na(row_matrix) & row_matrix, 99)
zero_rows <- rbind(pattern[1:8], zero_chunk)

# One case: the call, made afresh each time (so every argument is new), the
# outcome kind it must have and, for a value, the value.
case <- function(name, want, expr, value = NULL) {
  list(name = name, run = eval(call("function", NULL, substitute(expr)), globalenv()), want = want, value = value)
}

# The torture table's cases of the routines of one of the soak's groups
# (the routine table's column soak: compress, codes, query), all but the
# slow ones, which the soak has at its own pace, as soak cases. A routine
# without a row, or of no group here, stops the soak before it starts.
table_cases <- torture_cases()
soak_groups <- c("compress", "codes", "query")
stop_on_routine_gaps("tools/soak.R",
  missing = native_routines()$routine[!native_routines()$soak %in% soak_groups],
  fix = sprintf("give it one of the groups %s in its row's column soak", paste(soak_groups, collapse = ", "))
)
from_table <- function(group) {
  routines <- native_routines()$routine[native_routines()$soak == group]
  labels <- names(table_cases)[vapply(table_cases, function(case) {
    case$routine %in% routines && !isTRUE(case$slow)
  }, NA)]
  lapply(labels, function(label) list(name = label, table = table_cases[[label]]))
}

compress_cases <- c(from_table("compress"), list(
  case("with attributes", "value", compress_logical(heavy(rev(rev(pattern))), 3L), pattern_codes),
  case("raw, coerced", "value", compress_logical(heavy(as.raw(c(1, 0, 7))), 2L), "CB"),
  case("complex k, imaginary part muffled", "value", muffled(compress_logical(heavy(pattern), 3 + 1i)), pattern_codes),
  case("k character", "Rcpp::not_compatible", compress_logical(heavy(pattern), "2")),
  case("k of length 2", "Rcpp::not_compatible", compress_logical(heavy(pattern), heavy(1:2))),
  case("k NULL", "Rcpp::not_compatible", compress_logical(heavy(pattern), NULL)),
  case("x a list", "Rcpp::not_compatible", compress_logical(heavy(list(TRUE)), 1L)),
  case("x character", "Rcpp::not_compatible", compress_logical(heavy("TRUE"), 1L)),
  case("zero byte", "std::range_error", compress_logical(heavy(c(pattern[1:8], zero_chunk)), 8L)),
  case("k zero", "std::invalid_argument", compress_logical(heavy(pattern), 0L)),
  case("k negative", "std::invalid_argument", compress_logical(heavy(pattern), -5)),
  case("k NA", "std::invalid_argument", compress_logical(heavy(pattern), NA)),
  case("k negative complex, imaginary part muffled", "std::invalid_argument", muffled(compress_logical(heavy(pattern), -1 + 1i))),
  case("k complex with attributes, warn = 2", "simpleError", warn2(compress_logical(pattern, heavy(1 + 1i)))),
  case("k complex, warn = 2", "simpleError", warn2(compress_logical(heavy(pattern), 1 + 1i))),
  case("k complex, warning caught", "warning", warning_caught(compress_logical(heavy(pattern), 1 + 1i))),
  case("k complex, restart from the warning", "restart", restart_on_warning(compress_logical(heavy(pattern), -1 + 1i)))
))

# Raw compression, decompression and row codes, their values and every
# failure kind.
codes_cases <- c(from_table("codes"), list(
  case("raw codes with a zero byte", "value", compress_logical(heavy(c(pattern[1:8], zero_chunk)), 8L, type = "raw"), zero_codes),
  case("raw codes of nothing, k NA", "value", compress_logical(heavy(logical(0)), NA, type = "raw"), raw(0)),
  case("raw, k zero", "std::invalid_argument", compress_logical(heavy(pattern), 0L, type = "raw")),
  case("raw, k NA", "std::invalid_argument", compress_logical(heavy(pattern), NA, type = "raw")),
  case("raw, k character", "Rcpp::not_compatible", compress_logical(heavy(pattern), "3", type = "raw")),
  case("raw, x a list", "Rcpp::not_compatible", compress_logical(heavy(list(TRUE)), 1L, type = "raw")),
  case("raw, k complex, warn = 2", "simpleError", warn2(compress_logical(heavy(pattern), 1 + 1i, type = "raw"))),
  case("decode, n = NULL", "value", decompress_logical(heavy("CDCB"), 2L, NULL), c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE)),
  case("decode, k character", "Rcpp::not_compatible", decompress_logical(heavy(pattern_raw), "3", 997)),
  case("decode, n logical", "std::invalid_argument", decompress_logical(heavy(pattern_raw), 3L, TRUE)),
  case("decode, n a factor", "std::invalid_argument", decompress_logical(heavy(pattern_raw), 3L, factor(997))),
  case("decode, code NA", "std::invalid_argument", decompress_logical(heavy(NA_character_), 3L, 997)),
  case("decode, k zero", "std::invalid_argument", decompress_logical(heavy(pattern_raw), 0L, 997)),
  case("decode, too many elements", "std::invalid_argument", decompress_logical(heavy(too_many_code), big_k, NULL)),
  case("decode, length mismatch", "std::invalid_argument", decompress_logical(heavy(pattern_raw), 3L, 1000)),
  case("decode, byte out of range", "std::invalid_argument", decompress_logical(heavy(as.raw(c(0x41, 0x49))), 3L, 6)),
  case("decode, k complex, warn = 2", "simpleError", warn2(decompress_logical(heavy(pattern_raw), 1 + 1i, 997))),
  case("rows with attributes", "value", compress_rows(heavy(row_matrix), 3L), row_codes),
  case("rows, zero byte", "std::range_error", compress_rows(heavy(zero_rows), 8L)),
  case("rows, k character", "Rcpp::not_compatible", compress_rows(heavy(row_matrix), "3")),
  case("rows, x a vector", "std::invalid_argument", compress_rows(heavy(pattern), 1L)),
  case("rows raw, k zero", "std::invalid_argument", compress_rows(heavy(row_matrix), 0L, type = "raw")),
  case("rows raw, k complex, warn = 2", "simpleError", warn2(compress_rows(heavy(row_matrix), 1 + 1i, type = "raw"))),
  case("decode rows with attributes", "value", decompress_rows(heavy(row_codes), 3L, 10L), row_back),
  case("decode rows, p a factor", "std::invalid_argument", decompress_rows(heavy(row_codes), 3L, factor(10))),
  case("decode rows, code NA", "std::invalid_argument", decompress_rows(heavy(c(row_codes, NA)), 3L, 10L)),
  case("decode rows, code length", "std::invalid_argument", decompress_rows(heavy(row_codes), 3L, 13L)),
  case("decode rows, byte out of range", "std::invalid_argument", decompress_rows(heavy(c(row_codes, "IIII")), 3L, 10L))
))
# R collects all garbage before it gives up an allocation, about 0.1 s a
# time, so this case gets one call in a thousand (and 20 rounds with a
# payload below).
rare_cases <- list(
  case("decode, result beyond memory", "simpleError", decompress_logical(heavy(no_memory_code), big_k, NULL)),
  case("decode rows, result beyond memory", "simpleError",
    decompress_rows(heavy(matrix(no_memory_code, ncol = 1)), big_k, big_k))
)
rare_calls <- max(20L, n_calls %/% 1000L)

query_cases <- c(from_table("query"), list(
  case("named list with attributes", "value",
    check_active(heavy(list(x = active_object(2.5), y = list(isActive = function() FALSE)))), c(TRUE, FALSE)),
  case("as.list gives no list, converted again", "value", check_active(heavy(structure(1, class = "soak_wrong"))), TRUE),
  case("method error", "simpleError", check_active(heavy(list(active_object(TRUE), method_object(function() stop("method fails")))))),
  case("method custom error", "soak_error", check_active(heavy(list(method_object(function() stop(soak_error("custom"))))))),
  case("method restart jump", "restart", check_active(heavy(list(method_object(function() invokeRestart("soak_restart")))))),
  case("method signal caught above", "soak_signal", check_active(heavy(list(method_object(function() soak_signal()))))),
  case("method interrupted", "interrupt", check_active(heavy(list(method_object(function() {
    interrupt_self()
    TRUE
  }))))),
  case("method warning, warn = 2", "simpleError", warn2(check_active(heavy(list(method_object(function() {
    warning("method warns")
    TRUE
  })))))),
  case("method warning caught above", "warning", warning_caught(check_active(heavy(list(method_object(function() {
    warning("method warns")
    TRUE
  })))))),
  case("failing active binding", "simpleError", check_active(heavy(list(active_binding_object(function() stop("binding fails")))))),
  case("failing delayed binding", "simpleError", check_active(heavy(list(delayed_object(stop("delayed fails")))))),
  case("as.list method refuses", "soak_error", check_active(heavy(structure(1, class = "soak_refuse")))),
  case("as.list result refused", "Rcpp::not_compatible", check_active(heavy(structure(1, class = "soak_number")))),
  case("as.environment refuses", "simpleError", check_active(heavy(list(active_object(TRUE), "no such package")))),
  case("as.environment method refuses", "soak_error", check_active(heavy(list(structure(1, class = "soak_refuse"))))),
  case("as.environment gives no environment", "Rcpp::not_compatible", check_active(heavy(list(structure(1, class = "soak_notenv"))))),
  case("NULL element", "simpleError", check_active(heavy(list(NULL)))),
  case("call element", "simpleError", check_active(heavy(list(quote(stop("must not run")))))),
  case("no isActive", "Rcpp::not_compatible", check_active(heavy(list(new.env())))),
  case("isActive not a function", "Rcpp::not_compatible", check_active(heavy(list(list2env(list(isActive = TRUE)))))),
  case("isActive the missing argument", missing_argument_class, check_active(heavy(list(missing_method_object())))),
  case("two values", "Rcpp::not_compatible", check_active(heavy(list(active_object(c(TRUE, FALSE)))))),
  case("a character value", "Rcpp::not_compatible", check_active(heavy(list(active_object("TRUE"))))),
  case("nested call that fails", "Rcpp::not_compatible",
    check_active(heavy(list(method_object(function() nchar(compress_logical(NULL, 1L)) > 0))))),
  case("nested query that fails", "Rcpp::not_compatible",
    check_active(heavy(list(active_object(TRUE), method_object(function() any(check_active(list(new.env())))))))),
  case("nested query, restart jump through both", "restart",
    check_active(heavy(list(method_object(function() check_active(list(method_object(function() (invokeRestart("soak_restart"))))))))))
))

run_case <- function(case) {
  if (!is.null(case$table)) {
    got <- run_torture_case(case$table, torture = FALSE)
    ok <- torture_outcome_matches(got, case$table$want)
    return(if (ok) NULL else sprintf("%s: got %s", case$name, paste(deparse(got), collapse = " ")))
  }
  got <- outcome(case$run(), catch = c("soak_signal", "interrupt"), restart = "soak_restart")
  kind <- kind_of(got)
  ok <- identical(kind, case$want) && (kind != "value" || identical(got, case$value))
  if (ok) NULL else sprintf("%s: got %s%s", case$name, kind, if (is.list(got) && !is.null(got$message)) paste0(" (", got$message, ")") else "")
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
warm <- c(
  soak(compress_cases, 20L * length(compress_cases)), soak(codes_cases, 20L * length(codes_cases)), soak(rare_cases, 3L),
  soak(query_cases, 20L * length(query_cases))
)

before <- usage()
t0 <- proc.time()[["elapsed"]]
wrong <- c(warm, soak(compress_cases, n_calls))
t_compress <- proc.time()[["elapsed"]] - t0
wrong <- c(wrong, soak(codes_cases, n_calls), soak(rare_cases, rare_calls))
t_codes <- proc.time()[["elapsed"]] - t0 - t_compress
wrong <- c(wrong, soak(query_cases, n_calls))
elapsed <- proc.time()[["elapsed"]] - t0
after <- usage()

# Big payloads: every failing call gets an argument with a fresh attribute
# of 1e6 doubles (8 MB), and most elements hold such a payload as well. If
# the argument or an element were kept alive on a failure path, 20 rounds
# of a kind would add 2e7 vector cells; the allowance is a tenth of that.
# About 6 GB pass through here in all, which is why this lives in the soak
# and not in the test suite (which must run whole under valgrind).
payload <- function() runif(1e6)
with_payload <- function(objs) structure(objs, payload = payload())
heavy_method <- function(method) list(isActive = method, payload = payload())
heavy_binding <- function(bind) {
  e <- new.env()
  e$payload <- payload()
  bind(e)
  e
}
as.list.soak_heavy_refuse <- function(x, ...) stop(soak_error("as.list refuses"))
as.environment.soak_heavy_refuse <- function(x) stop(soak_error("as.environment refuses"))
payload_kinds <- list(
  "no isActive" = function() check_active(with_payload(list(list(payload = payload())))),
  "non-function isActive" = function() check_active(with_payload(list(heavy_method(TRUE)))),
  "value of length 2" = function() check_active(with_payload(list(heavy_method(function() c(TRUE, FALSE))))),
  "value of a wrong type" = function() check_active(with_payload(list(heavy_method(function() "TRUE")))),
  "method error" = function() check_active(with_payload(list(heavy_method(function() stop("broken"))))),
  "method condition of its own class" = function() check_active(with_payload(list(heavy_method(function() stop(soak_error("refused")))))),
  "restart jump" = function() {
    withRestarts(
      check_active(with_payload(list(heavy_method(function() invokeRestart("soak_restart"))))),
      soak_restart = function() NULL
    )
  },
  "failing active binding" = function() {
    e <- heavy_binding(function(e) makeActiveBinding("isActive", function() stop("unreadable"), e))
    check_active(with_payload(list(e)))
  },
  "failing delayed binding" = function() {
    e <- heavy_binding(function(e) delayedAssign("isActive", stop("unreadable"), assign.env = e))
    check_active(with_payload(list(e)))
  },
  "as.list() refusal" = function() check_active(structure(1, class = "soak_heavy_refuse", payload = payload())),
  "as.environment() method refusal" = function() {
    check_active(with_payload(list(structure(list(payload = payload()), class = "soak_heavy_refuse"))))
  },
  "R's own as.environment() refusal" = function() {
    check_active(with_payload(list(heavy_method(function() TRUE), "velotarpin_test_no_such_entry")))
  },
  "uncaught nested failure" = function() {
    check_active(with_payload(list(heavy_method(function() check_active(with_payload(list(new.env())))))))
  },
  "no failure" = function() check_active(with_payload(list(heavy_method(function() TRUE)))),
  "raw compression, k refused" = function() compress_logical(with_payload(pattern), 0L, type = "raw"),
  "decompression, byte refused" = function() decompress_logical(with_payload(as.raw(c(0x41, 0x49))), 3L, 6),
  "decompression, allocation refused" = function() decompress_logical(with_payload(no_memory_code), big_k, NULL)
)
payload_limits <- c(ncells = 2e4, vcells = 2e6)
payload_over <- character()
payload_most <- c(ncells = -Inf, vcells = -Inf)
t_payload <- proc.time()[["elapsed"]]
for (kind in names(payload_kinds)) {
  once <- payload_kinds[[kind]]
  round <- function() tryCatch(once(), error = function(e) NULL)
  for (i in 1:3) round()
  start <- gc()[, "used"]
  for (i in 1:20) round()
  grown <- c(ncells = 0, vcells = 0) + unname(gc()[, "used"] - start)
  payload_most <- pmax(payload_most, grown)
  for (o in names(payload_limits)[grown > payload_limits]) {
    payload_over <- c(payload_over, sprintf("%s: %s grew by %s over 20 rounds, more than %s",
      kind, o, format(grown[[o]]), format(payload_limits[[o]])))
  }
}
t_payload <- proc.time()[["elapsed"]] - t_payload

# The session afterwards: right answers, the RNG scope left (in a session
# with no .Random.seed a call creates it), options back as they were.
session <- character()
if (!identical(compress_logical(c(TRUE, FALSE, TRUE), 2L), "CB")) session <- c(session, "compress_logical() answers wrongly")
if (!identical(check_active(list(active_object(TRUE), active_object(FALSE))), c(TRUE, FALSE))) session <- c(session, "check_active() answers wrongly")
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

cat(sprintf(
  "soak: %d calls of each kind (%d compress cases, %d raw compress and decompress cases and %d allocation failures, %d query cases) in %.1f s (compress %.1f s, codes %.1f s, query %.1f s)\n",
  n_calls, length(compress_cases), length(codes_cases), rare_calls, length(query_cases), elapsed, t_compress, t_codes,
  elapsed - t_compress - t_codes
))
cat(sprintf("soak: Ncells used %d -> %d (%+d), Vcells used %d -> %d (%+d), RSS %.1f -> %.1f MB (%+.1f)\n",
  as.integer(before[["ncells"]]), as.integer(after[["ncells"]]), as.integer(growth[["ncells"]]),
  as.integer(before[["vcells"]]), as.integer(after[["vcells"]]), as.integer(growth[["vcells"]]),
  before[["rss_kb"]] / 1024, after[["rss_kb"]] / 1024, growth[["rss_kb"]] / 1024))
cat(sprintf("soak: 8 MB payloads: %d kinds of call, 20 rounds each, in %.1f s; most growth Ncells %+d, Vcells %+d\n",
  length(payload_kinds), t_payload, as.integer(payload_most[["ncells"]]), as.integer(payload_most[["vcells"]])))
for (p in payload_over) cat("soak: payload kept: ", p, "\n", sep = "")
for (w in wrong) cat("soak: wrong outcome: ", w, "\n", sep = "")
for (s in session) cat("soak: session: ", s, "\n", sep = "")
if (imbalance > 0L) cat(sprintf("soak: %d protect-stack imbalance warnings\n", imbalance))
for (o in over) cat(sprintf("soak: %s grew by %s, more than %s\n", o, format(growth[[o]]), format(limits[[o]])))

if (length(wrong) || length(session) || imbalance > 0L || length(over) || length(payload_over)) {
  cat(sprintf("soak: FAILED (%d calls of each routine; see above)\n", n_calls))
  quit(status = 1)
}
cat(sprintf("soak: OK (%d calls of each routine; Ncells %+d, Vcells %+d, RSS %+.1f MB after gc(); no 8 MB payload kept; session sound; %.0f s)\n",
  n_calls, as.integer(growth[["ncells"]]), as.integer(growth[["vcells"]]), growth[["rss_kb"]] / 1024, elapsed + t_payload))
