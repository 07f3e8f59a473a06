# The query calls every method through one call object that it reuses from
# element to element, and makes a fresh one only after a method left the
# call referenced. Whatever kept a call while its method ran (a warning's
# condition, a method's own sys.call(), an error's condition, a call made
# by a nested query) must still find that call holding its own method once
# the walk is over, and so must it when a collection runs at every
# allocation.

# The query with a collection at every allocation while it runs.
check_active_tortured <- tortured(check_active)

runs <- list(plain = check_active, tortured = check_active_tortured)

# A method that warns with `label` and answers `answer`; a function of its
# own for every label, so that each call can be told apart by its method.
warner <- function(label, answer = TRUE) {
  force(label)
  force(answer)
  function() {
    warning(label)
    answer
  }
}

# Runs `expr`, keeping every warning's condition (and muffling it); returns
# the conditions by message.
keeping_warnings <- function(expr) {
  kept <- list()
  withCallingHandlers(expr, warning = function(w) {
    kept[[conditionMessage(w)]] <<- w
    invokeRestart("muffleWarning")
  })
  kept
}

# The labels of the kept calls that no longer hold exactly their own method:
# a call with no argument whose function position is the method itself.
calls_not_holding <- function(calls, methods) {
  stopifnot(length(calls) > 0)
  holds <- vapply(names(calls), function(label) {
    call <- calls[[label]]
    is.call(call) && length(call) == 1L && identical(call[[1L]], methods[[label]])
  }, logical(1))
  names(calls)[!holds]
}

# Each case runs the query through `run` and returns what it kept: `calls`
# and the `methods` they must hold, both by label, and `answers`, the
# query's result(s) with the `want`ed ones.
reuse_cases <- list(
  "warnings kept by a calling handler outside the query" = function(run) {
    methods <- list(
      a = warner("a"), quiet_1 = function() TRUE, b = warner("b", FALSE),
      quiet_2 = function() FALSE
    )
    answers <- NULL
    kept <- keeping_warnings(answers <- run(lapply(methods, method_object)))
    list(
      calls = lapply(kept, conditionCall), methods = methods[names(kept)],
      answers = answers, want = c(TRUE, TRUE, FALSE, FALSE), labels = c("a", "b")
    )
  },
  "methods that keep sys.call() and sys.calls()" = function(run) {
    kept <- list()
    keeper <- function(label, keep) {
      force(label)
      force(keep)
      function() {
        kept[[label]] <<- keep()
        TRUE
      }
    }
    own_call <- function() sys.call(-1L)
    last_of_calls <- function() {
      calls <- sys.calls()
      calls[[length(calls) - 1L]]
    }
    methods <- list(
      a = keeper("a", own_call), b = keeper("b", last_of_calls),
      c = keeper("c", own_call), d = keeper("d", last_of_calls)
    )
    answers <- run(lapply(methods, method_object))
    list(
      calls = kept, methods = methods, answers = answers,
      want = rep(TRUE, 4), labels = names(methods)
    )
  },
  "warnings of a nested query and of the method that ran it" = function(run) {
    inner <- list(inner_a = warner("inner_a", FALSE), inner_quiet = function() TRUE)
    inner_answers <- NULL
    outer_a <- function() {
      warning("outer_a")
      inner_answers <<- check_active(lapply(inner, method_object))
      warning("outer_a, after the nested query")
      TRUE
    }
    methods <- c(
      list(outer_a = outer_a, outer_quiet = function() FALSE),
      inner,
      list("outer_a, after the nested query" = outer_a)
    )
    answers <- NULL
    kept <- keeping_warnings(
      answers <- run(lapply(methods[c("outer_a", "outer_quiet")], method_object))
    )
    list(
      calls = lapply(kept, conditionCall), methods = methods[names(kept)],
      answers = list(answers, inner_answers), want = list(c(TRUE, FALSE), c(FALSE, TRUE)),
      labels = c("outer_a", "inner_a", "outer_a, after the nested query")
    )
  },
  "the error that ended a walk, then another walk" = function(run) {
    failing <- function() stop("ended the walk")
    needs_argument <- function(x) x
    methods <- list(failing = failing, needs_argument = needs_argument)
    err <- caught(run(lapply(
      list(function() TRUE, function() FALSE, failing, function() TRUE),
      method_object
    )))
    err_r <- caught(run(lapply(list(function() FALSE, needs_argument), method_object)))
    # A later walk over other methods must leave both calls alone.
    answers <- run(lapply(list(function() TRUE, function() FALSE, function() TRUE), method_object))
    list(
      calls = list(failing = conditionCall(err), needs_argument = conditionCall(err_r)),
      methods = methods, answers = list(conditionMessage(err), answers),
      want = list("ended the walk", c(TRUE, FALSE, TRUE)), labels = names(methods)
    )
  },
  "the error that ended a nested walk, caught by the method that ran it" = function(run) {
    inner_failing <- function() stop("ended the nested walk")
    inner_err <- NULL
    outer <- list(
      function() {
        inner_err <<- caught(check_active(lapply(
          list(function() TRUE, inner_failing, function() TRUE),
          method_object
        )))
        TRUE
      },
      function() FALSE,
      function() TRUE
    )
    answers <- run(lapply(outer, method_object))
    list(
      calls = list(inner_failing = conditionCall(inner_err)),
      methods = list(inner_failing = inner_failing),
      answers = list(answers, conditionMessage(inner_err)),
      want = list(c(TRUE, FALSE, TRUE), "ended the nested walk"), labels = "inner_failing"
    )
  }
)

test_that("every call kept while its method ran still holds its own method after the walk", {
  # Every case plainly and under a collection at every allocation: several
  # seconds.
  skip_on_cran()
  for (run_name in names(runs)) {
    for (case_name in names(reuse_cases)) {
      label <- paste0(case_name, " (", run_name, ")")
      got <- reuse_cases[[case_name]](runs[[run_name]])
      expect_identical(got$answers, got$want, label = label)
      expect_setequal(names(got$calls), got$labels)
      expect_identical(calls_not_holding(got$calls, got$methods), character(), label = label)
    }
  }
})

test_that("a reused call and the function set into it survive a collection at every allocation", {
  # Between two methods the next element's lookup runs R code that
  # allocates: an active binding makes the function afresh, as.environment()
  # converts a list. Only the walk's protection holds the reused call then,
  # and only the call holds a function that was made afresh.
  fresh_method_object <- function(answer) {
    force(answer)
    obj <- new.env(parent = emptyenv())
    makeActiveBinding("isActive", function() function() rep(answer, 1), obj)
    obj
  }
  objs <- list(
    fresh_method_object(TRUE),
    list(isActive = function() rep(FALSE, 1)),
    fresh_method_object(FALSE),
    fresh_method_object(TRUE),
    list(isActive = function() rep(TRUE, 1)),
    method_object(function() rep(FALSE, 1))
  )
  expect_identical(check_active_tortured(objs), c(TRUE, FALSE, FALSE, TRUE, TRUE, FALSE))
})
