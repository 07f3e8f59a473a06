# check_active(objs): how each element becomes an environment and where its
# isActive is found: the own frame only, bindings read as R reads them. The
# fixtures (active_object(), method_object(), recorder(), local_global()) are
# in helper-objects.R, the messages and condition values in
# helper-conditions.R.

test_that("isActive is looked up in the object's own frame only", {
  parent <- active_object(TRUE)
  child <- new.env(parent = parent)
  expect_cpp_error(check_active(list(child)), "Rcpp::not_compatible", no_function_message("NULL"))

  # Nor does a global isActive count for an object enclosed by the global
  # environment.
  local_global("isActive", function() TRUE)
  expect_cpp_error(check_active(list(new.env(parent = globalenv()))), "Rcpp::not_compatible", no_function_message("NULL"))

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
  expect_cpp_error(check_active(list(bare)), "Rcpp::not_compatible", no_function_message("NULL"))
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
  expect_cpp_error(check_active(list(not_a_function)), "Rcpp::not_compatible", no_function_message("double"))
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
    "a missing argument without a default" = missing_method_object(),
    "the marker assigned" = assigned,
    "an active binding returning the marker" = active
  )
  for (label in names(cases)) {
    err <- caught(check_active(list(active_object(TRUE), cases[[label]])))
    expect_identical(class(err)[[1]], missing_argument_class, label = label)
    expect_identical(conditionMessage(err), 'argument "isActive" is missing, with no default', label = label)
    expect_null(conditionCall(err), label = label)
  }
  # Read once, as every other binding is.
  expect_identical(reads, 1L)
  # A missing argument with a default is a promise of the default; a
  # delayed binding whose value is the marker yields the marker itself,
  # which is no function.
  with_default <- (function(isActive = function() TRUE) environment())() # nolint: object_name_linter.
  expect_identical(check_active(list(with_default)), TRUE)
  delayed <- new.env()
  delayedAssign("isActive", quote(expr = ), assign.env = delayed)
  expect_cpp_error(check_active(list(delayed)), "Rcpp::not_compatible", no_function_message("symbol"))
})

test_that("a binding that fails when read passes its error through", {
  custom <- structure(
    class = c("velotarpin_test_refusal", "error", "condition"),
    list(message = "cannot read me", call = NULL)
  )
  seen <- NULL
  failing_active <- new.env()
  makeActiveBinding("isActive", function() withCallingHandlers(stop("unreadable"), error = function(e) seen <<- e),
    failing_active)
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

test_that("a delayed isActive that removes itself and collects is forced safely", {
  # The binding's promise is then held by nothing but the lookup while it is
  # forced; unprotected, the collection frees it and the allocation after it
  # takes its memory, so the pairlist made there comes out damaged.
  e <- new.env()
  made <- new.env()
  delayedAssign("isActive", {
    rm("isActive", envir = e)
    gc()
    made$cells <- as.pairlist(as.list(seq_len(1e6)))
    function() TRUE
  }, assign.env = e)
  expect_identical(check_active(list(e)), TRUE)
  expect_identical(unlist(as.list(made$cells)), seq_len(1e6))
})
