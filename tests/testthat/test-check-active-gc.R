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

# Under gctorture() a converted environment left unprotected is freed at the
# binding's first allocation, but nothing reads it after that, so no answer
# shows the loss. Its finalizer does: a collection inside the binding must
# find the environment still held.
test_that("an environment that as.environment() makes is held by the query while its active binding runs", {
  seen <- new.env()
  seen$freed <- FALSE
  seen$during <- NA
  # Made here, so that the binding's closure holds nothing of the method's
  # frame, which would hold the environment itself.
  binding <- function() {
    gc()
    seen$during <- seen$freed
    function() TRUE
  }
  fresh_env <- function() {
    e <- new.env(parent = emptyenv())
    reg.finalizer(e, function(e) seen$freed <- TRUE)
    makeActiveBinding("isActive", binding, e)
    e
  }
  registerS3method("as.environment", "velotarpin_test_held_env", function(x) fresh_env())
  got <- check_active(list(structure(list(), class = "velotarpin_test_held_env")))
  expect_identical(got, TRUE)
  expect_false(seen$during)
  # And it is freed once the call is done: the finalizer can run at all.
  invisible(gc())
  expect_true(seen$freed)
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

# An as.list() that returns no list is called once more on its own value,
# which only the query holds between the two calls. The torture table runs
# this case through .Call(); here it goes through the exported function in a
# fresh session, where the allocations around the two calls fall so that a
# value left unprotected is freed and its block reused: a crash, or a second
# call that sees another value. Fifty calls, as the allocator reuses blocks
# in turn.
test_that("a first as.list() result that is no list survives until it is converted again", {
  # Fifty calls under a collection at every allocation: several seconds.
  skip_on_cran()
  out <- run_fresh_r(c(
    "library(velotarpin)",
    "assign('as.list', compiler::cmpfun(function(x, ...) {",
    "  if (identical(x, 2)) return(rep(1, 40))",
    "  if (!(is.double(x) && is.null(attributes(x)) && length(x) == 40L && sum(x) == 40)) stop('lost')",
    "  list()",
    "}), envir = globalenv())",
    "got <- vapply(1:50, function(i) {",
    "  gctorture(TRUE)",
    "  on.exit(gctorture(FALSE))",
    "  r <- tryCatch(check_active(2), error = conditionMessage)",
    "  identical(r, logical(0))",
    "}, logical(1))",
    "cat(sum(!got), '\\n')"
  ))
  expect_identical(trimws(out), "0")
})
