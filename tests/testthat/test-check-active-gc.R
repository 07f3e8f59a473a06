# The query walk protects only what nothing else holds. A function that an
# active binding makes afresh is kept alive by the call built around it, an
# environment that as.environment() makes by the walk during the lookup, and
# a method's value while it is read. Under gctorture() every allocation
# collects garbage, so anything left unprotected is freed and its memory
# reused at once: a wrong answer, a wrong error or a crash.

local_gctorture <- function(envir = parent.frame()) {
  gctorture(TRUE)
  do.call(on.exit, list(quote(gctorture(FALSE)), add = TRUE), envir = envir)
}

# An object whose isActive is made afresh at every read, so that nothing but
# the walk holds the function while it is called.
fresh_function_object <- function(make) {
  e <- new.env()
  makeActiveBinding("isActive", make, e)
  e
}

test_that("fresh functions, environments and values survive a collection at every allocation", {
  objs <- list(
    fresh_function_object(function() eval(quote(function() rep(TRUE, 1)))),
    list(isActive = function() rep(0L, 1)),
    local({
      e <- new.env()
      delayedAssign("isActive", function() rep(2.5, 1), assign.env = e)
      e
    }),
    list(isActive = function() rep(as.raw(0), 1)),
    fresh_function_object(function() eval(quote(function() rep(complex(real = NaN), 1)))),
    list(isActive = function() rep(NA, 1))
  )
  want <- c(TRUE, FALSE, TRUE, FALSE, TRUE, TRUE)
  got <- local({
    local_gctorture()
    check_active(objs)
  })
  expect_identical(got, want)
})

test_that("failures found after a fresh function or value still name the right type and extent", {
  cases <- list(
    list(
      obj = fresh_function_object(function() rep(1.5, 1)),
      message = "Cannot convert object to a function: [type=double; target=CLOSXP, SPECIALSXP, or BUILTINSXP]."
    ),
    list(
      obj = fresh_function_object(function() eval(quote(function() rep(TRUE, 2)))),
      message = "Expecting a single value: [extent=2]."
    ),
    list(
      obj = list(isActive = function() paste("TR", "UE", sep = "")),
      message = "Not compatible with requested type: [type=character; target=logical]."
    )
  )
  for (case in cases) {
    err <- local({
      local_gctorture()
      tryCatch(check_active(list(case$obj)), error = identity)
    })
    expect_s3_class(err, "Rcpp::not_compatible")
    expect_identical(conditionMessage(err), case$message)
  }
})
