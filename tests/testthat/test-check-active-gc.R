# The query walk protects only what nothing else holds. A function that an
# active binding makes afresh is kept alive by the call built around it, an
# environment that as.environment() makes by the walk during the lookup, and
# a method's value while it is read. Under gctorture() every allocation
# collects garbage, so anything left unprotected is freed and its memory
# reused at once: a wrong answer, a wrong error or a crash.

test_that("fresh functions, environments and values survive a collection at every allocation", {
  objs <- list(
    active_binding_object(function() eval(quote(function() rep(TRUE, 1)))),
    list(isActive = function() rep(0L, 1)),
    delayed_object(function() rep(2.5, 1)),
    list(isActive = function() rep(as.raw(0), 1)),
    active_binding_object(function() eval(quote(function() rep(complex(real = NaN), 1)))),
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
      obj = active_binding_object(function() rep(1.5, 1)),
      message = no_function_message("double")
    ),
    list(
      obj = active_binding_object(function() eval(quote(function() rep(TRUE, 2)))),
      message = extent_message(2)
    ),
    list(
      obj = list(isActive = function() paste("TR", "UE", sep = "")),
      message = not_logical_message("character")
    )
  )
  for (case in cases) {
    got <- local({
      local_gctorture()
      outcome(check_active(list(case$obj)))
    })
    expect_identical(got, not_compatible(case$message))
  }
})
