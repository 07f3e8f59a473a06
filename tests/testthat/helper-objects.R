# Objects for the check_active() tests and tools: each an environment (or a
# list) whose own isActive is bound in one of the ways R allows. Base R only:
# tools/ load this file too.

# An environment whose own frame binds `method` as isActive.
method_object <- function(method) {
  obj <- new.env(parent = emptyenv())
  obj$isActive <- method
  obj
}

# An environment whose own isActive() returns `value`.
active_object <- function(value) {
  force(value)
  method_object(function() value)
}

# An environment whose isActive is an active binding: `fun` runs at every
# read, and what it returns is the method. Made afresh at each read, the
# method is held by nothing but the query while it is called.
active_binding_object <- function(fun) {
  obj <- new.env(parent = emptyenv())
  makeActiveBinding("isActive", fun, obj)
  obj
}

# An environment whose isActive is a delayed binding of `expr`, evaluated in
# `env` when the binding is first read.
delayed_object <- function(expr, env = parent.frame()) {
  obj <- new.env(parent = emptyenv())
  do.call(delayedAssign, list("isActive", substitute(expr), env, obj))
  obj
}

# A function's frame in which isActive is the missing argument.
missing_method_object <- function() (function(isActive) environment())() # nolint: object_name_linter.

# Objects whose isActive() methods write their label to a shared log each time
# they run, then do what `method` does (answer TRUE by default).
# In use: rec <- recorder(); a <- rec$object("a"); ...; rec$log()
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

# Whether this R has the internal function `name` (for `.Internal()`): the
# tests that reach R's internals for an object no R code can otherwise make
# skip, and the torture table leaves their cases out, where an R has dropped
# it.
has_internal <- function(name) name %in% builtins(internal = TRUE)

skip_without_internal <- function(name) {
  testthat::skip_if_not(has_internal(name), sprintf("this R has no .Internal(%s())", name))
}
