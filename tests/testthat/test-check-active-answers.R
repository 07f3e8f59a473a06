# check_active(objs): every element's own isActive() is called, with no
# arguments, from the global environment, once per position and in order, and
# its value read as TRUE or FALSE. The fixtures (active_object(),
# method_object(), recorder(), local_global()) are in helper-objects.R, the
# messages and condition values in helper-conditions.R.

test_that("every accepted value type reads as TRUE or FALSE, NA and NaN as TRUE", {
  cases <- list(
    "logical TRUE" = list(value = TRUE, want = TRUE),
    "logical FALSE" = list(value = FALSE, want = FALSE),
    "logical NA" = list(value = NA, want = TRUE),
    "integer 0" = list(value = 0L, want = FALSE),
    "integer 1" = list(value = 1L, want = TRUE),
    "integer -7" = list(value = -7L, want = TRUE),
    "integer NA" = list(value = NA_integer_, want = TRUE),
    "double 0" = list(value = 0, want = FALSE),
    "double -0" = list(value = -0, want = FALSE),
    "double 0.25" = list(value = 0.25, want = TRUE),
    "double -2" = list(value = -2, want = TRUE),
    "double, smallest subnormal" = list(value = 5e-324, want = TRUE),
    "double -Inf" = list(value = -Inf, want = TRUE),
    "double NA" = list(value = NA_real_, want = TRUE),
    "double NaN" = list(value = NaN, want = TRUE),
    "complex 0+0i" = list(value = 0 + 0i, want = FALSE),
    "complex 3+0i" = list(value = 3 + 0i, want = TRUE),
    "complex 0+1i, imaginary part only" = list(value = 0 + 1i, want = TRUE),
    "complex NA" = list(value = NA_complex_, want = TRUE),
    "complex with NaN real part" = list(value = complex(real = NaN, imaginary = 0), want = TRUE),
    "complex with NaN imaginary part" = list(value = complex(real = 0, imaginary = NaN), want = TRUE),
    "raw 00" = list(value = as.raw(0), want = FALSE),
    "raw 01" = list(value = as.raw(1), want = TRUE),
    "raw ff" = list(value = as.raw(255), want = TRUE),
    "named integer 0" = list(value = c(off = 0L), want = FALSE),
    "1 x 1 double matrix of 0" = list(value = matrix(0), want = FALSE),
    "factor: its integer code, not its label" = list(value = factor("FALSE"), want = TRUE)
  )
  expected <- vapply(cases, function(case) case$want, NA)

  # One call over all cases, so the answers must also come back in list order.
  answers <- check_active(lapply(cases, function(case) active_object(case$value)))
  expect_identical(setNames(answers, names(cases)), expected)

  # The same values from methods of named lists, one call per case.
  for (label in names(cases)) {
    value <- cases[[label]]$value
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
  expect_cpp_error(check_active(list(method_object(.Primitive("{")))), "Rcpp::not_compatible", extent_message(0))
})

test_that("methods run once each, in order, up to a failing element and never after it", {
  failing <- list(
    "no isActive" = list(make = function(rec) new.env(), ran = c("a", "b")),
    "non-function isActive" = list(make = function(rec) method_object(TRUE), ran = c("a", "b")),
    "value of length 2" = list(make = function(rec) rec$object("bad", function() c(TRUE, TRUE)),
      ran = c("a", "b", "bad")),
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
  # The error the method caught, signalled once more.
  expect_cpp_error(stop(inner_err), "Rcpp::not_compatible", not_logical_message("character"))

  # Uncaught, the nested call's R error reaches the outermost caller unchanged.
  custom <- structure(class = c("velotarpin_test_refusal", "error", "condition"), list(message = "deep", call = NULL))
  deep <- method_object(function() check_active(list(method_object(function() stop(custom)))))
  expect_identical(caught(check_active(list(on, deep))), custom)
  seen <- NULL
  nested_failure <- method_object(function() {
    withCallingHandlers(check_active(list(new.env())), error = function(e) seen <<- e)
  })
  err <- expect_cpp_error(check_active(list(on, nested_failure)), "Rcpp::not_compatible", no_function_message("NULL"))
  expect_identical(err, seen)
})
