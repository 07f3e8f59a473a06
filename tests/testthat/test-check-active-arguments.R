# check_active(objs): the argument (a list as it is, anything else through
# as.list()), the shape of the result, and data that is never run as code. The
# fixtures (active_object(), method_object(), recorder(), local_global()) are
# in helper-objects.R, the messages and condition values in
# helper-conditions.R.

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
    "named list" = list(objs = list(a = on, b = off), want = c(TRUE, FALSE)),
    "list with other attributes" = list(objs = structure(list(on, off), extra = "kept off", class = "velotarpin_test_tagged"), want = c(TRUE, FALSE)),
    "list matrix" = list(objs = matrix(list(on, off, off, on), 2), want = c(TRUE, FALSE, FALSE, TRUE)),
    "named empty list" = list(objs = structure(list(), names = character(0)), want = logical(0)),
    "environment (as.list() gives names)" = list(objs = holder, want = TRUE)
  )
  for (label in names(inputs)) {
    answers <- check_active(inputs[[label]]$objs)
    expect_identical(answers, inputs[[label]]$want, info = label)
    expect_null(attributes(answers))
  }
})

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
    "a call" = list(objs = quote(velotarpin_test_set_flag()), message = invalid_for_as_environment),
    "a symbol naming a list" = list(objs = quote(velotarpin_test_objs), message = invalid_for_as_environment),
    "byte code" = list(
      objs = compiler::compile(quote(velotarpin_test_set_flag())),
      message = "cannot coerce type 'bytecode' to vector of type 'list'"
    )
  )

  outcomes <- function() {
    # Elements are taken out with `[`, never `[[`, so the empty symbol is not
    # evaluated by this test itself.
    from_elements <- lapply(seq_along(elements), function(i) {
      caught(check_active(c(list(active_object(FALSE)), elements[i])))
    })
    from_arguments <- lapply(arguments, function(a) caught(check_active(a$objs)))
    c(setNames(from_elements, paste("element:", names(elements))), setNames(from_arguments, paste("argument:", names(arguments))))
  }
  expected <- c(
    setNames(rep(list(invalid_for_as_environment), length(elements)), paste("element:", names(elements))),
    setNames(lapply(arguments, `[[`, "message"), paste("argument:", names(arguments)))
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

test_that("a promise handed over as an element is not forced", {
  # R code cannot normally get hold of a promise as a value: reading a
  # variable forces it. getVarsFromFrame(force = FALSE), R's own internal
  # for saving frames, is the one way found to put an unforced promise into
  # a list, so this test calls .Internal() on purpose. Forced, the promise
  # would run its code ("ran") and give an object that answers TRUE.
  ran <- FALSE
  holder <- new.env()
  # Evaluated in this test's frame, so `<-` sets the flag here.
  delayedAssign("p", {
    ran <- TRUE
    list(isActive = function() TRUE)
  }, assign.env = holder)
  skip_without_internal("getVarsFromFrame")
  objs <- .Internal(getVarsFromFrame("p", holder, FALSE))
  expect_identical(typeof(objs[[1]]), "promise")

  got <- outcome(check_active(objs))
  expect_false(ran)
  expect_identical(got, list(class = c("simpleError", "error", "condition"), message = invalid_for_as_environment))
})
