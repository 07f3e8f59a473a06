# Small objects for the check_active() tests.

# The classes of every error that the query raises on its own account.
not_compatible_classes <- c("Rcpp::not_compatible", "C++Error", "error", "condition")

# An environment whose own isActive() returns `value`.
active_object <- function(value) {
  force(value)
  method_object(function() value)
}

# An environment whose own frame binds `method` as isActive.
method_object <- function(method) {
  obj <- new.env(parent = emptyenv())
  obj$isActive <- method
  obj
}

# Objects whose isActive() methods write their label to a shared log each time
# they run, then do what `method` does (answer TRUE by default).
#   rec <- recorder(); a <- rec$object("a"); ...; rec$log()
recorder <- function() {
  log <- character()
  list(
    object = function(label, method = function() TRUE) {
      force(label)
      force(method)
      method_object(function() {
        log <<- c(log, label)
        method()
      })
    },
    log = function() log
  )
}

# The error that `expr` signals. When it signals none, the string "no error"
# (so that comparisons against a condition fail and show why).
caught <- function(expr) {
  tryCatch(
    {
      expr
      "no error"
    },
    error = identity
  )
}

# Binds `name` to `value` in the global environment until the calling test
# (or function) ends, restoring whatever was there before.
local_global <- function(name, value, frame = parent.frame()) {
  genv <- globalenv()
  had <- exists(name, envir = genv, inherits = FALSE)
  old <- if (had) get(name, envir = genv, inherits = FALSE)
  assign(name, value, envir = genv)
  restore <- function() {
    if (had) {
      assign(name, old, envir = genv)
    } else if (exists(name, envir = genv, inherits = FALSE)) {
      rm(list = name, envir = genv)
    }
  }
  # The exit expression calls the function value itself, so no name has to be
  # bound in `frame`.
  do.call(base::on.exit, list(as.call(list(restore)), TRUE, FALSE), envir = frame)
  invisible(value)
}
