# The `type = c("character", "raw")` argument of every wrapper that takes
# one (compress_logical(), compress_rows(), row_patterns()), which only R
# sees. Each wrapper tests a missing `type` itself, first, with no call of
# any function before its .Call, so that the default path costs no more than
# a closure around the .Call; every given `type` comes here.
#
# Exactly "raw" or exactly "character" is answered at once (identical() is
# itself a closure, so "raw", the value callers write, is tested first).
# match.arg() looks up the caller's formals and evaluates its default on
# every call, several times the cost of a small .Call, so only every other
# value goes to it, evaluated in the wrapper's frame as if written there:
# partial matching, NULL, and every error (its message and its call) are
# match.arg()'s own on each version of R.
#
# TRUE for the raw form, FALSE for the character form.
raw_type <- function(type) {
  identical(type, "raw") || !identical(type, "character") && eval.parent(quote(match.arg(type))) == "raw"
}
