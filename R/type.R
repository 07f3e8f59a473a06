# The `type = c("character", "raw")` argument of compress_logical() and
# compress_rows(), which only R sees. A wrapper answers the two exact values
# itself, before any call of its own: a missing `type` (first, so that the
# default is never evaluated) or exactly "character" is the string form,
# exactly "raw" the raw form. match.arg() looks up the caller's formals and
# evaluates its default on every call, several times the cost of a small
# .Call; even a call of this function would double what a wrapper adds to
# its .Call, and identical() is itself a closure, so "raw", the value callers
# write, is tested before "character".
#
# Every other value comes here and goes to match.arg() itself, evaluated in
# the wrapper's frame as if written there, so that partial matching, NULL,
# and every error (its message and its call) are match.arg()'s own on each
# version of R. Returns "character" or "raw".
matched_type <- function(type) {
  eval.parent(quote(match.arg(type)))
}
