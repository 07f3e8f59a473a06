# check_active(objs): every element's own isActive() is called and its value
# read as TRUE or FALSE. The fixtures (active_object(), method_object(),
# recorder(), caught(), local_global()) live in helper-objects.R.

no_function_message <- function(type) {
  sprintf(
    "Cannot convert object to a function: [type=%s; target=CLOSXP, SPECIALSXP, or BUILTINSXP].",
    type
  )
}
extent_message <- function(n) sprintf("Expecting a single value: [extent=%i].", n)
not_logical_message <- function(type) {
  sprintf("Not compatible with requested type: [type=%s; target=logical].", type)
}

# R's own words when as.environment() is handed a call, a symbol or other
# code as a value.
invalid_for_as_environment <- "invalid object for 'as.environment'"

# ---------------------------------------------------------------------------
# Answers

test_that("every accepted value type reads as TRUE or FALSE, NA and NaN as TRUE", {
  cases <- list(
    "logical TRUE" = list(TRUE, TRUE),
    "logical FALSE" = list(FALSE, FALSE),
    "logical NA" = list(NA, TRUE),
    "integer 0" = list(0L, FALSE),
    "integer 1" = list(1L, TRUE),
    "integer -7" = list(-7L, TRUE),
    "integer NA" = list(NA_integer_, TRUE),
    "double 0" = list(0, FALSE),
    "double -0" = list(-0, FALSE),
    "double 0.25" = list(0.25, TRUE),
    "double -2" = list(-2, TRUE),
    "double, smallest subnormal" = list(5e-324, TRUE),
    "double -Inf" = list(-Inf, TRUE),
    "double NA" = list(NA_real_, TRUE),
    "double NaN" = list(NaN, TRUE),
    "complex 0+0i" = list(0 + 0i, FALSE),
    "complex 3+0i" = list(3 + 0i, TRUE),
    "complex 0+1i, imaginary part only" = list(0 + 1i, TRUE),
    "complex NA" = list(NA_complex_, TRUE),
    "complex with NaN real part" = list(complex(real = NaN, imaginary = 0), TRUE),
    "complex with NaN imaginary part" = list(complex(real = 0, imaginary = NaN), TRUE),
    "raw 00" = list(as.raw(0), FALSE),
    "raw 01" = list(as.raw(1), TRUE),
    "raw ff" = list(as.raw(255), TRUE),
    "named integer 0" = list(c(off = 0L), FALSE),
    "1 x 1 double matrix of 0" = list(matrix(0), FALSE),
    "factor: its integer code, not its label" = list(factor("FALSE"), TRUE)
  )
  expected <- vapply(cases, `[[`, NA, 2)

  # One call over all cases, so the answers must also come back in list order.
  answers <- check_active(lapply(cases, function(case) active_object(case[[1]])))
  expect_identical(setNames(answers, names(cases)), expected)

  # The same values from methods of named lists, one call per case.
  for (label in names(cases)) {
    value <- cases[[label]][[1]]
    expect_identical(
      check_active(list(list(isActive = function() value))),
      expected[[label]],
      info = label
    )
  }
})

test_that("a primitive bound to isActive is called like a closure", {
  # interactive() is a builtin; `{` is a special that answers NULL when called
  # with nothing, so it passes the function check and then fails on extent.
  expect_identical(check_active(list(method_object(interactive))), interactive())
  err <- caught(check_active(list(method_object(.Primitive("{")))))
  expect_identical(class(err), not_compatible_classes)
  expect_identical(conditionMessage(err), extent_message(0))
})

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
    "no isActive binding" = list(new.env(), no_function_message("NULL")),
    "named list without isActive" = list(list(active = function() TRUE), no_function_message("NULL")),
    "isActive bound to NULL" = list(bound_to_null, no_function_message("NULL")),
    "isActive a logical" = list(method_object(TRUE), no_function_message("logical")),
    "isActive a double, in a named list" = list(list(isActive = 1), no_function_message("double")),
    "isActive a string" = list(method_object("isActive"), no_function_message("character")),
    "isActive a list of a function" = list(method_object(list(function() TRUE)), no_function_message("list")),
    "isActive an environment" = list(method_object(active_object(TRUE)), no_function_message("environment")),
    "isActive a symbol" = list(method_object(quote(isActive)), no_function_message("symbol")),
    "isActive a call" = list(method_object(quote(function() TRUE)), no_function_message("language")),
    # the length of the value, tested before its type
    "value NULL" = list(active_object(NULL), extent_message(0)),
    "value logical(0)" = list(active_object(logical(0)), extent_message(0)),
    "value character(0)" = list(active_object(character(0)), extent_message(0)),
    "value list()" = list(active_object(list()), extent_message(0)),
    "value an empty environment" = list(active_object(new.env()), extent_message(0)),
    "value c(TRUE, FALSE)" = list(active_object(c(TRUE, FALSE)), extent_message(2)),
    "value 1:2" = list(active_object(1:2), extent_message(2)),
    "value c(\"TRUE\", \"TRUE\")" = list(active_object(c("TRUE", "TRUE")), extent_message(2)),
    "value list(TRUE, TRUE)" = list(active_object(list(TRUE, TRUE)), extent_message(2)),
    "value an environment of two bindings" = list(active_object(two_bindings), extent_message(2)),
    "value a call of two parts" = list(active_object(quote(f(x))), extent_message(2)),
    "value 1:3" = list(active_object(1:3), extent_message(3)),
    # the type of a single value
    "value \"TRUE\"" = list(active_object("TRUE"), not_logical_message("character")),
    "value NA_character_" = list(active_object(NA_character_), not_logical_message("character")),
    "value list(TRUE)" = list(active_object(list(TRUE)), not_logical_message("list")),
    "value an environment of one binding" = list(active_object(one_binding), not_logical_message("environment")),
    "value a closure" = list(active_object(function() TRUE), not_logical_message("closure")),
    "value a builtin" = list(active_object(sum), not_logical_message("builtin")),
    "value a symbol" = list(active_object(quote(yes)), not_logical_message("symbol")),
    "value a call of one part" = list(active_object(quote(f())), not_logical_message("language")),
    "value an expression" = list(active_object(expression(TRUE)), not_logical_message("expression")),
    "value a pairlist" = list(active_object(pairlist(TRUE)), not_logical_message("pairlist"))
  )
  for (label in names(cases)) {
    err <- caught(check_active(list(cases[[label]][[1]])))
    expect_identical(class(err), not_compatible_classes, info = label)
    expect_identical(conditionMessage(err), cases[[label]][[2]], info = label)
  }
})

# ---------------------------------------------------------------------------
# R conditions and jumps pass through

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
  skip_if(!nzchar(system.file("Meta", package = "velotarpin")), "velotarpin is not installed")
  lib <- dirname(system.file(package = "velotarpin"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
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
  ), script)
  out <- system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
    stdout = TRUE, stderr = TRUE,
    env = paste0("R_LIBS=", paste(c(lib, .libPaths()), collapse = .Platform$path.sep))
  )
  expect_identical(out, c("interrupt condition", "FALSE", "TRUE"))
})

# ---------------------------------------------------------------------------
# Order of the calls

test_that("methods run once each, in order, up to a failing element and never after it", {
  failing <- list(
    "no isActive" = list(make = function(rec) new.env(), ran = c("a", "b")),
    "non-function isActive" = list(make = function(rec) method_object(TRUE), ran = c("a", "b")),
    "value of length 2" = list(make = function(rec) rec$object("bad", function() c(TRUE, TRUE)), ran = c("a", "b", "bad")),
    "value of a wrong type" = list(make = function(rec) rec$object("bad", function() "yes"), ran = c("a", "b", "bad")),
    "method error" = list(make = function(rec) rec$object("bad", function() stop("broken")), ran = c("a", "b", "bad")),
    "restart jump" = list(
      make = function(rec) rec$object("bad", function() invokeRestart("velotarpin_test_out")),
      ran = c("a", "b", "bad")
    ),
    "uncaught failure of a nested call" = list(
      make = function(rec) rec$object("bad", function() check_active(list(new.env()))),
      ran = c("a", "b", "bad")
    ),
    "as.environment() refusal" = list(make = function(rec) "velotarpin_test_no_such_entry", ran = c("a", "b")),
    "NULL element" = list(make = function(rec) NULL, ran = c("a", "b")),
    "failing active binding" = list(
      make = function(rec) {
        e <- new.env()
        makeActiveBinding("isActive", function() stop("unreadable"), e)
        e
      },
      ran = c("a", "b")
    )
  )
  for (label in names(failing)) {
    rec <- recorder()
    objs <- list(rec$object("a"), rec$object("b", function() FALSE), failing[[label]]$make(rec), rec$object("d"))
    result <- "no result"
    withRestarts(
      tryCatch(result <- check_active(objs), error = function(e) NULL),
      velotarpin_test_out = function() NULL
    )
    expect_identical(rec$log(), failing[[label]]$ran, info = label)
    expect_identical(result, "no result", info = label)
  }

  rec <- recorder()
  objs <- list(rec$object("a"), rec$object("b", function() FALSE), rec$object("c"), rec$object("d", function() 0))
  expect_identical(check_active(objs), c(TRUE, FALSE, TRUE, FALSE))
  expect_identical(rec$log(), c("a", "b", "c", "d"))
})

test_that("an object listed twice is asked twice, once per position", {
  rec <- recorder()
  x <- rec$object("x")
  y <- rec$object("y", function() FALSE)
  expect_identical(check_active(list(x, y, x, x)), c(TRUE, FALSE, TRUE, TRUE))
  expect_identical(rec$log(), c("x", "y", "x", "x"))

  # An object whose answer flips on every call: no answer is reused.
  calls <- 0L
  flipping <- method_object(function() {
    calls <<- calls + 1L
    calls %% 2L == 1L
  })
  expect_identical(check_active(list(flipping, flipping, flipping)), c(TRUE, FALSE, TRUE))
  expect_identical(calls, 3L)

  # An empty list asks nobody.
  expect_identical(check_active(list()), logical(0))
  expect_identical(rec$log(), c("x", "y", "x", "x"))
})

# ---------------------------------------------------------------------------
# Finding the method

test_that("isActive is looked up in the object's own frame only", {
  parent <- active_object(TRUE)
  child <- new.env(parent = parent)
  err <- caught(check_active(list(child)))
  expect_identical(class(err), not_compatible_classes)
  expect_identical(conditionMessage(err), no_function_message("NULL"))

  # Nor does a global isActive count for an object enclosed by the global
  # environment.
  local_global("isActive", function() TRUE)
  err <- caught(check_active(list(new.env(parent = globalenv()))))
  expect_identical(conditionMessage(err), no_function_message("NULL"))

  # A binding in the own frame wins over one further out.
  shadowing <- new.env(parent = parent)
  shadowing$isActive <- function() FALSE
  expect_identical(check_active(list(shadowing, parent)), c(FALSE, TRUE))
})

test_that("a classed environment is used as it is, without its as.environment() method", {
  method_ran <- FALSE
  registerS3method("as.environment", "velotarpin_test_classed", function(x) {
    method_ran <<- TRUE
    active_object(FALSE)
  })

  classed <- active_object(TRUE)
  class(classed) <- "velotarpin_test_classed"
  expect_identical(check_active(list(classed)), TRUE)
  expect_false(method_ran)

  # Without an own isActive the method's environment is not consulted either.
  bare <- structure(new.env(), class = "velotarpin_test_classed")
  err <- caught(check_active(list(bare)))
  expect_identical(conditionMessage(err), no_function_message("NULL"))
  expect_false(method_ran)

  # The same method does run for a value that is not an environment.
  expect_identical(check_active(list(structure(list(), class = "velotarpin_test_classed"))), FALSE)
  expect_true(method_ran)

  # The as.environment() that the global environment sees is what converts
  # other values; it is never asked about an environment, classed or not.
  converted <- list()
  local_global("as.environment", function(x) {
    converted[[length(converted) + 1L]] <<- x
    base::as.environment(x)
  })
  named <- list(isActive = function() FALSE)
  expect_identical(check_active(list(classed, active_object(TRUE), named)), c(TRUE, TRUE, FALSE))
  expect_identical(converted, list(named))
})

test_that("elements may be any value that as.environment() turns into an environment", {
  rec <- recorder()
  named <- list(isActive = function() FALSE, other = 1)
  from_named <- list(isActive = rec$object("inner")$isActive)
  local_global("isActive", function() 0L)
  expect_identical(
    check_active(list(active_object(TRUE), named, from_named, 1)),
    # 1 is the first search position, the global environment, which binds an
    # isActive of its own here.
    c(TRUE, FALSE, TRUE, FALSE)
  )
  expect_identical(rec$log(), "inner")
})

test_that("delayed and active bindings are read as R reads them", {
  forced <- 0L
  delayed <- new.env()
  delayedAssign("isActive", {
    forced <- forced + 1L
    function() TRUE
  }, eval.env = environment(), assign.env = delayed)

  reads <- 0L
  active <- new.env()
  makeActiveBinding("isActive", function() {
    reads <<- reads + 1L
    function() FALSE
  }, active)

  expect_identical(check_active(list(delayed, active, delayed, active)), c(TRUE, FALSE, TRUE, FALSE))
  # A promise is forced once and its value kept; an active binding runs on
  # every read.
  expect_identical(forced, 1L)
  expect_identical(reads, 2L)

  not_a_function <- new.env()
  makeActiveBinding("isActive", function() 2.5, not_a_function)
  err <- caught(check_active(list(not_a_function)))
  expect_identical(class(err), not_compatible_classes)
  expect_identical(conditionMessage(err), no_function_message("double"))
})

test_that("a binding to R's missing-argument marker fails with R's missing-argument error", {
  assigned <- new.env()
  assign("isActive", quote(expr = ), envir = assigned)
  reads <- 0L
  active <- new.env()
  makeActiveBinding("isActive", function() {
    reads <<- reads + 1L
    quote(expr = )
  }, active)
  cases <- list(
    "a missing argument without a default" = (function(isActive) environment())(),
    "the marker assigned" = assigned,
    "an active binding returning the marker" = active
  )
  for (label in names(cases)) {
    err <- caught(check_active(list(active_object(TRUE), cases[[label]])))
    expect_s3_class(err, "error")
    expect_false(inherits(err, "Rcpp::not_compatible"), label = label)
    expect_identical(conditionMessage(err), 'argument "isActive" is missing, with no default', label = label)
    expect_null(conditionCall(err), label = label)
  }
  # Read once, as every other binding is.
  expect_identical(reads, 1L)
  # A missing argument with a default is a promise of the default; a
  # delayed binding whose value is the marker yields the marker itself,
  # which is no function.
  with_default <- (function(isActive = function() TRUE) environment())()
  expect_identical(check_active(list(with_default)), TRUE)
  delayed <- new.env()
  delayedAssign("isActive", quote(expr = ), assign.env = delayed)
  err <- caught(check_active(list(delayed)))
  expect_identical(class(err), not_compatible_classes)
  expect_identical(conditionMessage(err), no_function_message("symbol"))
})

test_that("a binding that fails when read passes its error through", {
  custom <- structure(
    class = c("velotarpin_test_refusal", "error", "condition"),
    list(message = "cannot read me", call = NULL)
  )
  seen <- NULL
  failing_active <- new.env()
  makeActiveBinding("isActive", function() withCallingHandlers(stop("unreadable"), error = function(e) seen <<- e), failing_active)
  custom_active <- new.env()
  makeActiveBinding("isActive", function() stop(custom), custom_active)
  custom_delayed <- new.env()
  delayedAssign("isActive", stop(custom), assign.env = custom_delayed)

  err <- caught(check_active(list(active_object(TRUE), failing_active)))
  expect_false(is.null(seen))
  expect_identical(err, seen)
  expect_identical(caught(check_active(list(custom_active))), custom)
  expect_identical(caught(check_active(list(custom_delayed))), custom)
})

# ---------------------------------------------------------------------------
# The argument and the result

test_that("a list is used as it is; any other argument goes through as.list()", {
  on <- active_object(TRUE)
  off <- active_object(FALSE)
  registerS3method("as.list", "velotarpin_test_listed", function(x, ...) stop("as.list() must not run for a list"))
  registerS3method("as.list", "velotarpin_test_bag", function(x, ...) list(off, on, on))

  holder <- new.env()
  holder$first <- on
  holder$second <- off
  holder$third <- off

  expect_identical(check_active(NULL), logical(0))
  expect_identical(check_active(new.env()), logical(0))
  expect_identical(check_active(structure(list(on, off), class = "velotarpin_test_listed")), c(TRUE, FALSE))
  expect_identical(check_active(structure(1, class = "velotarpin_test_bag")), c(FALSE, TRUE, TRUE))
  expect_identical(check_active(pairlist(off, on)), c(FALSE, TRUE))
  # The environment's bindings are the objects asked, not the environment
  # itself (which has no isActive); as.list() gives them in no fixed order.
  answers <- check_active(holder)
  expect_length(answers, 3)
  expect_identical(sort(answers), c(FALSE, FALSE, TRUE))
})

test_that("the result is a plain logical vector without names or other attributes", {
  on <- active_object(TRUE)
  off <- active_object(FALSE)
  holder <- new.env()
  holder$only <- on
  inputs <- list(
    "named list" = list(list(a = on, b = off), c(TRUE, FALSE)),
    "list with other attributes" = list(structure(list(on, off), extra = "kept off", class = "velotarpin_test_tagged"), c(TRUE, FALSE)),
    "list matrix" = list(matrix(list(on, off, off, on), 2), c(TRUE, FALSE, FALSE, TRUE)),
    "named empty list" = list(structure(list(), names = character(0)), logical(0)),
    "environment (as.list() gives names)" = list(holder, TRUE)
  )
  for (label in names(inputs)) {
    answers <- check_active(inputs[[label]][[1]])
    expect_identical(answers, inputs[[label]][[2]], info = label)
    expect_null(attributes(answers))
  }
})

# ---------------------------------------------------------------------------
# How a method is called

test_that("a method is called with no arguments from the global environment, by its value", {
  frame <- NULL
  seen_call <- NULL
  fun <- NULL
  count <- NULL
  obj <- method_object(function(...) {
    frame <<- parent.frame()
    seen_call <<- sys.call()
    fun <<- sys.function()
    count <<- nargs()
    TRUE
  })
  # Called from a function frame, not from the global environment.
  ask <- function() check_active(list(obj))
  expect_identical(ask(), TRUE)
  expect_identical(frame, globalenv())
  expect_length(seen_call, 1)
  expect_true(is.function(seen_call[[1]]))
  expect_identical(seen_call[[1]], obj$isActive)
  expect_identical(fun, obj$isActive)
  expect_identical(count, 0L)

  # A global function named isActive is never what runs.
  local_global("isActive", function() stop("the global isActive ran"))
  expect_identical(check_active(list(obj, active_object(FALSE))), c(TRUE, FALSE))

  # R's error messages name the method by its value too.
  err <- caught(check_active(list(method_object(function() stop("inactive")))))
  expect_true(is.function(conditionCall(err)[[1]]))
})

test_that("a method may call check_active() itself", {
  on <- active_object(TRUE)
  off <- active_object(FALSE)
  asks_off <- method_object(function() check_active(list(off)))
  asks_on <- method_object(function() check_active(list(on)))
  expect_identical(check_active(list(on, asks_off, asks_on, off)), c(TRUE, FALSE, TRUE, FALSE))

  # Several levels deep: each level answers the opposite of the one below.
  nest <- function(depth) {
    if (depth == 0) {
      return(on)
    }
    inner <- nest(depth - 1)
    method_object(function() !check_active(list(inner)))
  }
  expect_identical(check_active(list(nest(3), nest(2), nest(1), nest(4))), c(FALSE, TRUE, FALSE, TRUE))

  # A nested call that fails, caught inside the method: the outer call goes on.
  rec <- recorder()
  inner_err <- NULL
  catches <- rec$object("catches", function() {
    inner_err <<- caught(check_active(list(rec$object("inner", function() "no"))))
    FALSE
  })
  expect_identical(check_active(list(rec$object("a"), catches, rec$object("c"))), c(TRUE, FALSE, TRUE))
  expect_identical(rec$log(), c("a", "catches", "inner", "c"))
  expect_identical(class(inner_err), not_compatible_classes)
  expect_identical(conditionMessage(inner_err), not_logical_message("character"))

  # Uncaught, the nested call's R error reaches the outermost caller unchanged.
  custom <- structure(class = c("velotarpin_test_refusal", "error", "condition"), list(message = "deep", call = NULL))
  deep <- method_object(function() check_active(list(method_object(function() stop(custom)))))
  expect_identical(caught(check_active(list(on, deep))), custom)
  seen <- NULL
  nested_failure <- method_object(function() {
    withCallingHandlers(check_active(list(new.env())), error = function(e) seen <<- e)
  })
  err <- caught(check_active(list(on, nested_failure)))
  expect_identical(err, seen)
  expect_identical(class(err), not_compatible_classes)
  expect_identical(conditionMessage(err), no_function_message("NULL"))
})

# ---------------------------------------------------------------------------
# Data is never run as code

test_that("calls, symbols and other code among the elements or as the argument never run", {
  ran <- FALSE
  local_global("velotarpin_test_set_flag", function() {
    ran <<- TRUE
    list(active_object(TRUE))
  })
  local_global("velotarpin_test_obj", active_object(TRUE))
  local_global("velotarpin_test_objs", list(active_object(TRUE)))

  # Each element, evaluated, would give an active object or stop("ran"); as
  # data, R's as.environment() refuses it.
  elements <- list(
    "a call" = quote(velotarpin_test_set_flag()[[1]]),
    "a call to stop()" = quote(stop("ran")),
    "a symbol naming an object" = quote(velotarpin_test_obj),
    "the empty symbol" = quote(expr = ),
    "byte code" = compiler::compile(quote(velotarpin_test_set_flag()[[1]])),
    "a ... object" = (function(...) get("..."))(velotarpin_test_set_flag()[[1]])
  )
  # Each argument, evaluated, would give a list of an active object.
  arguments <- list(
    "a call" = list(quote(velotarpin_test_set_flag()), invalid_for_as_environment),
    "a symbol naming a list" = list(quote(velotarpin_test_objs), invalid_for_as_environment),
    "byte code" = list(
      compiler::compile(quote(velotarpin_test_set_flag())),
      "cannot coerce type 'bytecode' to vector of type 'list'"
    )
  )

  outcomes <- function() {
    # Elements are taken out with `[`, never `[[`, so the empty symbol is not
    # evaluated by this test itself.
    from_elements <- lapply(seq_along(elements), function(i) {
      caught(check_active(c(list(active_object(FALSE)), elements[i])))
    })
    from_arguments <- lapply(arguments, function(a) caught(check_active(a[[1]])))
    c(setNames(from_elements, paste("element:", names(elements))), setNames(from_arguments, paste("argument:", names(arguments))))
  }
  expected <- c(
    setNames(rep(list(invalid_for_as_environment), length(elements)), paste("element:", names(elements))),
    setNames(lapply(arguments, `[[`, 2), paste("argument:", names(arguments)))
  )

  got <- outcomes()
  for (label in names(expected)) {
    expect_identical(class(got[[label]]), c("simpleError", "error", "condition"), info = label)
    expect_identical(conditionMessage(got[[label]]), expected[[label]], info = label)
  }
  expect_false(ran)

  # A quote() of the user's own changes nothing and never runs.
  local({
    local_global("quote", function(...) {
      ran <<- TRUE
      stop("the user's quote ran")
    })
    again <- outcomes()
    for (label in names(expected)) {
      expect_identical(conditionMessage(again[[label]]), expected[[label]], info = paste("with a global quote():", label))
    }
  })
  expect_false(ran)
  expect_false(exists("quote", envir = globalenv(), inherits = FALSE))
})

# ---------------------------------------------------------------------------
# Nothing is kept

test_that("repeated failures of every kind leave R's memory use flat", {
  # Every failing call gets an argument with a fresh attribute of 1e6 doubles
  # (8 MB), and most elements hold such a payload as well. If the argument or
  # an element were kept alive on a failure path, 20 rounds would add 2e7
  # Vcells; the allowance is a tenth of that.
  big <- function() runif(1e6)
  with_big <- function(objs) structure(objs, payload = big())
  heavy <- function(method) list(isActive = method, payload = big())
  custom <- structure(class = c("velotarpin_test_refusal", "error", "condition"), list(message = "refused", call = NULL))
  registerS3method("as.list", "velotarpin_test_heavy_no_list", function(x, ...) stop(custom))
  registerS3method("as.environment", "velotarpin_test_heavy_no_env", function(x) stop(custom))
  heavy_binding <- function(bind) {
    e <- new.env()
    e$payload <- big()
    bind(e)
    e
  }

  kinds <- list(
    "no isActive" = function() check_active(with_big(list(list(payload = big())))),
    "non-function isActive" = function() check_active(with_big(list(heavy(TRUE)))),
    "value of length 2" = function() check_active(with_big(list(heavy(function() c(TRUE, FALSE))))),
    "value of a wrong type" = function() check_active(with_big(list(heavy(function() "TRUE")))),
    "method error" = function() check_active(with_big(list(heavy(function() stop("broken"))))),
    "method condition of its own class" = function() check_active(with_big(list(heavy(function() stop(custom))))),
    "restart jump" = function() {
      withRestarts(
        check_active(with_big(list(heavy(function() invokeRestart("velotarpin_test_out"))))),
        velotarpin_test_out = function() NULL
      )
    },
    "failing active binding" = function() {
      e <- heavy_binding(function(e) makeActiveBinding("isActive", function() stop("unreadable"), e))
      check_active(with_big(list(e)))
    },
    "failing delayed binding" = function() {
      e <- heavy_binding(function(e) delayedAssign("isActive", stop("unreadable"), assign.env = e))
      check_active(with_big(list(e)))
    },
    "as.list() refusal" = function() check_active(structure(1, class = "velotarpin_test_heavy_no_list", payload = big())),
    "as.environment() method refusal" = function() {
      check_active(with_big(list(structure(list(payload = big()), class = "velotarpin_test_heavy_no_env"))))
    },
    "R's own as.environment() refusal" = function() check_active(with_big(list(heavy(function() TRUE), "velotarpin_test_no_such_entry"))),
    "uncaught nested failure" = function() check_active(with_big(list(heavy(function() check_active(with_big(list(new.env()))))))),
    "no failure" = function() check_active(with_big(list(heavy(function() TRUE))))
  )

  used <- function() gc()[, "used"]
  for (kind in names(kinds)) {
    once <- kinds[[kind]]
    round <- function() tryCatch(once(), error = function(e) NULL)
    for (i in 1:3) round()
    before <- used()
    for (i in 1:20) round()
    grown <- used() - before
    expect_lt(grown[["Vcells"]], 2e6, label = paste(kind, "- growth in used Vcells"))
    expect_lt(grown[["Ncells"]], 2e4, label = paste(kind, "- growth in used Ncells"))
  }
})
