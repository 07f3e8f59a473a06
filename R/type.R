# The `type = c("character", "raw")` argument of every wrapper that takes
# one (compress_logical(), compress_rows(), row_patterns()), which only R
# sees. Each wrapper answers a missing `type`, exactly "raw" and exactly
# "character" itself, before any other check, with no call but identical()
# on the way to its .Call: a closure call of the wrapper's own would cost
# more than the rest of a small call. "raw", the value callers write, is
# tested first. Every other value comes here.
#
# match.arg() looks up the caller's formals and evaluates its default on
# every call, several times the cost of a small .Call, so it is left to
# these values, evaluated in the wrapper's frame as if written there:
# partial matching, NULL, and every error (its message and its call) are
# match.arg()'s own on each version of R.
#
# TRUE for the raw form, FALSE for the character form.
raw_type <- function(type) {
  eval.parent(quote(match.arg(type))) == "raw"
}
