# A collection at every allocation, for the tests and tools that look for an
# object left unprotected. Base R only: tools/ load this file too.

# Switches gctorture() on until the frame `envir` exits, however it exits,
# so that only the code after it (a routine, the methods it calls) runs
# tortured and the comparison of its outcome does not.
local_gctorture <- function(envir = parent.frame()) {
  gctorture(TRUE)
  do.call(on.exit, list(quote(gctorture(FALSE)), add = TRUE), envir = envir)
}
# Its names are base R's whatever the global environment holds: the tests
# and the random driver put a quote() or an as.list() of their own there.
environment(local_gctorture) <- baseenv()

# `f` with a collection at every allocation while it runs.
tortured <- function(f) {
  force(f)
  function(...) {
    local_gctorture()
    f(...)
  }
}
