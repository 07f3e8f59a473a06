#' Ask every object in a list whether it is active
#'
#' @param objs A list of environments (or values that `as.environment()`
#'   accepts), each binding a function `isActive()` in its own frame.
#' @return A logical vector, one `TRUE` or `FALSE` per element.
#' @export
check_active <- function(objs) {
  .Call(`_velotarpin_check_active`, objs)
}
