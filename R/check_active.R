#' Ask every object in a list whether it is active
#'
#' Calls the `isActive()` method of every element of `objs` and returns the
#' answers, in list order, as a logical vector.
#'
#' Only the object's own frame is searched for `isActive`; a binding in an
#' enclosing environment does not count. The method is called with no
#' arguments from the global environment, and must return a single logical,
#' integer, double, complex or raw value: zero is `FALSE`, anything else (`NA`
#' and `NaN` included) is `TRUE`.
#'
#' A symbol or a call among the elements (or given as `objs`) is treated as
#' data and never evaluated.
#'
#' The first failure ends the call and no result is returned; the methods of
#' the elements before it have run, those after it have not. An R error,
#' interrupt or restart jump inside a method reaches the caller unchanged. A
#' missing or non-function `isActive`, or a value that is not a single number
#' or logical, is an error of class `"Rcpp::not_compatible"`.
#'
#' `as.list()` and `as.environment()` are called by name from the global
#' environment, so a definition of either there (or in an attached package)
#' is the one used.
#'
#' @section Objects with methods:
#' An R6 object binds its methods in its own environment, so it can be passed
#' as it is. A Reference Class object (from [methods::setRefClass()]) gets a
#' method installed in its environment only on the first `$` access to it, so
#' a fresh object is refused with the missing-function error until then. Touch
#' the method once before the query, for instance with `invisible(obj$isActive)`,
#' or do so in the class's `initialize()` method (`.self$isActive`), so that
#' every new object is ready.
#'
#' @section Random-number state:
#' Like every routine of the package, the query saves R's random-number
#' state when it returns, as Rcpp's entry code does. A method that restores
#' `.Random.seed` by assignment (as `withr::with_preserve_seed()` does) sees
#' that restore undone by the state saved on the way out, and a
#' `.Random.seed` of the wrong length for its generator makes every call
#' fail. See [velotarpin-package].
#'
#' @param objs A list. Any other value goes through `as.list()` first, so
#'   `NULL` is an empty list. Each element is an environment, or a value that
#'   `as.environment()` turns into one (a named list, for instance), whose own
#'   frame binds a function `isActive` that takes no arguments.
#' @return A logical vector with one `TRUE` or `FALSE` per element, without
#'   names.
#' @seealso [compress_logical()]; [velotarpin-package].
#' @examples
#' on <- new.env()
#' on$isActive <- function() TRUE
#' off <- list(isActive = function() 0)
#' check_active(list(on, off, on))
#' check_active(NULL)
#' try(check_active(list(new.env())))
#'
#' # A Reference Class object is ready once its method has been touched.
#' Switch <- methods::setRefClass("Switch", fields = list(on = "logical"),
#'   methods = list(isActive = function() on))
#' s <- Switch$new(on = TRUE)
#' invisible(s$isActive)
#' check_active(list(s))
#' @export
check_active <- function(objs) {
  .Call(`_velotarpin_check_active`, objs)
}
