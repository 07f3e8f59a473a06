# check_active(objs): the query's own errors (a fixed not_compatible condition
# for a missing or unusable method or value), and every R condition or jump
# out of the R code it runs passing through unchanged. The fixtures
# (active_object(), method_object(), recorder(), local_global()) are in
# helper-objects.R, the messages and condition values in helper-conditions.R.

test_that("a missing or unusable isActive fails with a fixed not_compatible error", {
  one_binding <- new.env()
  one_binding$x <- TRUE
  two_bindings <- new.env()
  two_bindings$x <- TRUE
  two_bindings$y <- FALSE
  bound_to_null <- new.env()
  assign("isActive", NULL, envir = bound_to_null)

  cases <- list(
    # the binding
    "no isActive binding" = list(obj = new.env(), message = no_function_message("NULL")),
    "named list without isActive" = list(obj = list(active = function() TRUE), message = no_function_message("NULL")),
    "isActive bound to NULL" = list(obj = bound_to_null, message = no_function_message("NULL")),
    "isActive a logical" = list(obj = method_object(TRUE), message = no_function_message("logical")),
    "isActive a double, in a named list" = list(obj = list(isActive = 1), message = no_function_message("double")),
    "isActive a string" = list(obj = method_object("isActive"), message = no_function_message("character")),
    "isActive a list of a function" = list(obj = method_object(list(function() TRUE)), message = no_function_message("list")),
    "isActive an environment" = list(obj = method_object(active_object(TRUE)), message = no_function_message("environment")),
    "isActive a symbol" = list(obj = method_object(quote(isActive)), message = no_function_message("symbol")),
    "isActive a call" = list(obj = method_object(quote(function() TRUE)), message = no_function_message("language")),
    # the length of the value, tested before its type
    "value NULL" = list(obj = active_object(NULL), message = extent_message(0)),
    "value logical(0)" = list(obj = active_object(logical(0)), message = extent_message(0)),
    "value character(0)" = list(obj = active_object(character(0)), message = extent_message(0)),
    "value list()" = list(obj = active_object(list()), message = extent_message(0)),
    "value an empty environment" = list(obj = active_object(new.env()), message = extent_message(0)),
    "value c(TRUE, FALSE)" = list(obj = active_object(c(TRUE, FALSE)), message = extent_message(2)),
    "value 1:2" = list(obj = active_object(1:2), message = extent_message(2)),
    "value c(\"TRUE\", \"TRUE\")" = list(obj = active_object(c("TRUE", "TRUE")), message = extent_message(2)),
    "value list(TRUE, TRUE)" = list(obj = active_object(list(TRUE, TRUE)), message = extent_message(2)),
    "value an environment of two bindings" = list(obj = active_object(two_bindings), message = extent_message(2)),
    "value a call of two parts" = list(obj = active_object(quote(f(x))), message = extent_message(2)),
    "value 1:3" = list(obj = active_object(1:3), message = extent_message(3)),
    # the type of a single value
    "value \"TRUE\"" = list(obj = active_object("TRUE"), message = not_logical_message("character")),
    "value NA_character_" = list(obj = active_object(NA_character_), message = not_logical_message("character")),
    "value list(TRUE)" = list(obj = active_object(list(TRUE)), message = not_logical_message("list")),
    "value an environment of one binding" = list(obj = active_object(one_binding), message = not_logical_message("environment")),
    "value a closure" = list(obj = active_object(function() TRUE), message = not_logical_message("closure")),
    "value a builtin" = list(obj = active_object(sum), message = not_logical_message("builtin")),
    "value a symbol" = list(obj = active_object(quote(yes)), message = not_logical_message("symbol")),
    "value a call of one part" = list(obj = active_object(quote(f())), message = not_logical_message("language")),
    "value an expression" = list(obj = active_object(expression(TRUE)), message = not_logical_message("expression")),
    "value a pairlist" = list(obj = active_object(pairlist(TRUE)), message = not_logical_message("pairlist"))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_cpp_error(check_active(list(case$obj)), "Rcpp::not_compatible", case$message, info = label)
  }
})

test_that("a condition raised by a method reaches the caller as the very same object", {
  custom <- structure(
    class = c("velotarpin_test_refusal", "error", "condition"),
    list(message = "refused", call = NULL, detail = 42)
  )
  seen <- NULL
  keep <- function(cnd) seen <<- cnd
  methods <- list(
    "stop() with a message" = function() withCallingHandlers(stop("inactive by accident"), error = keep),
    "a condition of its own class" = function() withCallingHandlers(stop(custom), error = keep),
    "an error raised by R itself" = function() withCallingHandlers(sqrt("four"), error = keep),
    "a method that needs an argument" = function(x) withCallingHandlers(x, error = keep)
  )
  for (label in names(methods)) {
    seen <- NULL
    err <- caught(check_active(list(active_object(TRUE), method_object(methods[[label]]))))
    expect_false(is.null(seen), info = label)
    expect_identical(err, seen, info = label)
    expect_false(inherits(err, "C++Error"), info = label)
  }
  err <- caught(check_active(list(method_object(function() stop(custom)))))
  expect_identical(err, custom)
})

test_that("an as.list() or as.environment() refusal reaches the caller unchanged", {
  refusal <- structure(
    class = c("velotarpin_test_refusal", "error", "condition"),
    list(message = "not one of mine", call = NULL)
  )
  registerS3method("as.list", "velotarpin_test_no_list", function(x, ...) stop(refusal))
  registerS3method("as.environment", "velotarpin_test_no_env", function(x) stop(refusal))

  cases <- list(
    "an as.list() method of the argument's class" = list(
      objs = structure(1, class = "velotarpin_test_no_list"),
      expected = refusal
    ),
    "an as.environment() method of the element's class" = list(
      objs = list(active_object(TRUE), structure(list(), class = "velotarpin_test_no_env")),
      expected = refusal
    ),
    "as.environment() of a name not on the search list" = list(
      objs = list(active_object(TRUE), "velotarpin_test_no_such_entry"),
      expected = caught(as.environment("velotarpin_test_no_such_entry"))
    ),
    "as.environment() of a search position out of range" = list(
      objs = list(999),
      expected = caught(as.environment(999))
    ),
    "a NULL element" = list(
      objs = list(active_object(TRUE), NULL),
      expected = caught(as.environment(NULL))
    )
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_s3_class(case$expected, "error")
    err <- caught(check_active(case$objs))
    expect_identical(err, case$expected, info = label)
    expect_false(inherits(err, "C++Error"), info = label)
  }
})

test_that("a restart or handler jump out of a method leaves the call there", {
  signal <- structure(class = c("velotarpin_test_signal", "condition"), list(message = "over here", call = NULL))
  later_ran <- FALSE
  later <- method_object(function() {
    later_ran <<- TRUE
    TRUE
  })
  jumps <- list(
    "invokeRestart() to a withRestarts() around the call" = list(
      run = function(objs) withRestarts(check_active(objs), velotarpin_test_out = function(v) v * 2),
      method = function() invokeRestart("velotarpin_test_out", 21),
      expected = 42
    ),
    "a condition caught by tryCatch() around the call" = list(
      run = function(objs) tryCatch(check_active(objs), velotarpin_test_signal = identity),
      method = function() {
        signalCondition(signal)
        TRUE
      },
      expected = signal
    ),
    "a warning caught by tryCatch() around the call" = list(
      run = function(objs) tryCatch(check_active(objs), warning = conditionMessage),
      method = function() {
        warning("careful")
        TRUE
      },
      expected = "careful"
    ),
    "a callCC() exit" = list(
      run = function(objs) {
        callCC(function(k) {
          exit <<- k
          check_active(objs)
        })
      },
      method = function() exit("escaped"),
      expected = "escaped"
    )
  )
  exit <- NULL
  for (label in names(jumps)) {
    jump <- jumps[[label]]
    later_ran <- FALSE
    objs <- list(method_object(jump$method), later)
    expect_identical(jump$run(objs), jump$expected, info = label)
    expect_false(later_ran, info = label)
  }
  # Afterwards the query works as before.
  expect_identical(check_active(list(later)), TRUE)
})

test_that("a warning from a method that nobody catches is not a failure", {
  obj <- method_object(function() {
    warning("just saying")
    FALSE
  })
  expect_warning(answers <- check_active(list(obj, active_object(TRUE))), "just saying")
  expect_identical(answers, c(FALSE, TRUE))
})

test_that("a user interrupt during a method reaches the caller as an interrupt", {
  skip_on_os("windows")
  # The interrupt is sent to a separate R process, so this run is never hit.
  # An R started with SIGINT ignored (under nohup, or as a background job of
  # a script) keeps ignoring it in R 4.6.1, where 4.2.2 takes it over, and
  # so does every R it starts: no interrupt can reach that child, which says
  # so (Linux shows it).
  out <- run_fresh_r(c(
    "status <- if (file.exists('/proc/self/status')) readLines('/proc/self/status') else character()",
    "ignored <- sub('^SigIgn:[[:space:]]*', '', grep('^SigIgn:', status, value = TRUE))",
    "if (length(ignored) && bitwAnd(strtoi(substring(ignored, nchar(ignored)), 16L), 2L) > 0) {",
    "  cat('SIGINT ignored\\n')",
    "  quit(save = 'no')",
    "}",
    "library(velotarpin)",
    "later_ran <- FALSE",
    "slow <- list(isActive = function() {",
    "  tools::pskill(Sys.getpid(), tools::SIGINT)",
    "  Sys.sleep(30)",
    "  'not interrupted'",
    "})",
    "later <- list(isActive = function() { later_ran <<- TRUE; TRUE })",
    "out <- tryCatch(check_active(list(slow, later)), interrupt = function(cnd) paste(class(cnd), collapse = ' '))",
    "later_ran_then <- later_ran",
    "again <- check_active(list(later))",
    "cat(out, later_ran_then, again, sep = '\\n')"
  ), stderr = TRUE)
  if (identical(out, "SIGINT ignored")) skip("SIGINT is ignored in the processes this session starts")
  expect_identical(out, c("interrupt condition", "FALSE", "TRUE"))
})
