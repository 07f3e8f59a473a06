# Conversions whose result comes from user code: a global as.environment()
# or an as.list() method may hand back anything, and only an environment (or
# a list) may go on to the lookup.

test_that("a user's as.environment() returning a non-environment is refused, not looked into", {
  cases <- list(
    double = list(ret = 42, type = "list"),
    null = list(ret = NULL, type = "list"),
    list = list(ret = list(isActive = function() TRUE), type = "list")
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    got <- local({
      ret <- case$ret
      local_global("as.environment", function(x) ret)
      outcome(check_active(list(list(isActive = function() TRUE))))
    })
    expect_identical(got, not_compatible(no_environment_message(case$type)), info = name)
  }
  # R's own as.environment() is back and the same element works.
  expect_identical(check_active(list(list(isActive = function() TRUE))), TRUE)
})

test_that("an as.list() method's non-list result is converted once more, then refused", {
  on <- active_object(TRUE)
  off <- active_object(0L)
  ran <- FALSE
  local_global("mark_ran", function() ran <<- TRUE)

  methods <- list(
    # a classed list: as.list() again gives a plain list of the same objects
    relisted = list(
      method = function(x, ...) structure(list(on, off), class = "velotarpin_relisted"),
      result = c(TRUE, FALSE)
    ),
    # an atomic vector that is still no list after the second conversion
    self = list(
      method = function(x, ...) structure(1, class = "velotarpin_odd"),
      result = not_compatible(type_message("double", "list"))
    ),
    # a call coming back is data: converting it again must not run it
    call = list(
      method = function(x, ...) quote(mark_ran()),
      result = list(class = c("simpleError", "error", "condition"), message = invalid_for_as_environment)
    )
  )
  for (name in names(methods)) {
    m <- methods[[name]]
    registerS3method("as.list", "velotarpin_odd", m$method)
    expect_identical(outcome(check_active(structure(1, class = "velotarpin_odd"))), m$result, info = name)
  }
  expect_false(ran)
})
